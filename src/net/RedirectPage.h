#pragma once
// Reading a downloaded redirect page (the address it names, or empty), as the download queue and
// DownloadUrlToFile need it. The launcher utilities install their reader at start-up; while none is
// installed, no file counts as a redirect page.
#include <string>

namespace net {

using RedirectPageReader = std::string (*)(const std::wstring& path);

void SetRedirectPageReader(RedirectPageReader reader);

// The address named by the redirect page at `path`; empty when it is none or no reader is installed.
std::string ReadRedirectPage(const std::wstring& path);

} // namespace net
