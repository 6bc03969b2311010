/*
 * Passes a path to the installed reader through one atomic function pointer.
 */
#include "net/RedirectPage.h"

#include <atomic>

namespace net {

namespace {
std::atomic<RedirectPageReader> g_reader{nullptr};
} // namespace

void SetRedirectPageReader(RedirectPageReader reader) {
    g_reader = reader;
}

std::string ReadRedirectPage(const std::wstring& path) {
    // Loaded once, so test and call use the same pointer.
    RedirectPageReader reader = g_reader;
    return reader ? reader(path) : std::string();
}

} // namespace net
