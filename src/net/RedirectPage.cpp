#include "net/RedirectPage.h"

#include <atomic>

namespace net {

namespace {
std::atomic<RedirectPageReader> g_reader{nullptr};
std::atomic<UrlNormalizer> g_normalizer{nullptr};
} // namespace

void SetRedirectPageReader(RedirectPageReader reader) {
    g_reader = reader;
}

void SetUrlNormalizer(UrlNormalizer normalizer) {
    g_normalizer = normalizer;
}

std::string ReadRedirectPage(const std::wstring& path) {
    RedirectPageReader reader = g_reader;
    return reader ? reader(path) : std::string();
}

void NormalizeDownloadUrl(std::string& url) {
    if (UrlNormalizer normalizer = g_normalizer)
        normalizer(url, std::string());
}

} // namespace net
