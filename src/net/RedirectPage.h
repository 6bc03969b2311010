#pragma once
// The two launcher utilities that the download queue and DownloadUrlToFile call: reading a downloaded
// redirect page (the address it names, or empty) and normalising a URL. The start-up installs them; while none
// is installed, no redirect page is recognised and URLs are used as given.
#include <string>

namespace net {

using RedirectPageReader = std::string (*)(const std::wstring& path);
using UrlNormalizer = bool (*)(std::string& url, const std::string& base);

void SetRedirectPageReader(RedirectPageReader reader);
void SetUrlNormalizer(UrlNormalizer normalizer);

// The address named by the redirect page at `path`; empty when it is none or no reader is installed.
std::string ReadRedirectPage(const std::wstring& path);
void NormalizeDownloadUrl(std::string& url);

} // namespace net
