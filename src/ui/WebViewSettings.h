#pragma once
// What the operator may set for the web views: the user agent they announce and the hosts whose pages get
// the script bridge. One process-wide object, filled by the windows from the settings at start-up and read
// on the UI thread.
#include "ui/WebHostAllowList.h"

#include <string>

inline constexpr char kDefaultWebUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/69.0.2228.0 Safari/537.36";

struct WebViewSettings {
    std::string userAgent = kDefaultWebUserAgent;
    WebHostAllowList bridgeHosts;  // empty: no page gets the bridge
};

WebViewSettings& TheWebViewSettings();
