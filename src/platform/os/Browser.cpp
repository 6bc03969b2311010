/*
 * Checks an address and passes it to whatever starts the browser: an installed launcher, or
 * xdg-open when there is none. OpenInBrowser runs the checks first, so neither path sees a refused
 * address, and it gathers the reason for a failure in one string for both the log and the caller.
 */
#include "platform/os/Browser.h"

#include "platform/os/DebugOutput.h"
#include "platform/os/Spawn.h"
#include "platform/os/SystemText.h"

#include <cstring>
#include <mutex>
#include <strings.h>

namespace platform {
namespace {

std::mutex g_launcherLock;
BrowserLauncher g_launcher;

// Starts xdg-open with the address; false with the reason in `why` when it cannot be started.
bool StartXdgOpen(const std::string& url, std::wstring& why) {
    const std::string program = FindInPath("xdg-open");
    if (program.empty()) {
        why = L"xdg-open not found";
        return false;
    }
    SpawnRequest request;
    request.program = program;
    // The address is a single list element, so spaces or shell characters in it do not split it.
    request.arguments = {url};
    int error = 0;
    if (!SpawnProcess(request, &error)) {
        why = L"cannot start xdg-open: " + SystemToWide(std::strerror(error));
        return false;
    }
    return true;
}

// Why an address is not handed to the browser; empty when it is.
std::wstring RefusalOf(const std::string& url) {
    if (!IsWebAddress(url))
        return L"refused to open a non-web address";
    if (url.size() > kMaxBrowserAddressBytes)
        return L"refused to open an address of " + std::to_wstring(url.size()) +
               L" bytes: the browser's command line carries at most " + std::to_wstring(kMaxBrowserAddressBytes);
    return {};
}

} // namespace

bool IsWebAddress(const std::string& url) {
    const bool http = strncasecmp(url.c_str(), "http://", 7) == 0 && url.size() > 7;
    const bool https = strncasecmp(url.c_str(), "https://", 8) == 0 && url.size() > 8;
    if (!http && !https)
        return false;
    // Unsigned, since bytes of 0x80 and above would be negative in a signed char and be refused as
    // control characters.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool OpenInBrowser(const std::string& url, std::wstring* why) {
    std::wstring reason = RefusalOf(url);
    bool opened = false;
    if (reason.empty()) {
        BrowserLauncher launcher;
        {
            std::lock_guard lock(g_launcherLock);
            // Copied so that the launcher runs without the lock and may itself call
            // SetBrowserLauncher.
            launcher = g_launcher;
        }
        // An installed launcher that returns false leaves `reason` empty, so nothing is logged and
        // *why is empty.
        opened = launcher ? launcher(url) : StartXdgOpen(url, reason);
    }
    if (!reason.empty())
        OutputDebugStringW(L"browser: " + reason + L"\n");
    if (why)
        *why = reason;
    return opened;
}

BrowserLauncher SetBrowserLauncher(BrowserLauncher launcher) {
    std::lock_guard lock(g_launcherLock);
    BrowserLauncher previous = std::move(g_launcher);
    g_launcher = std::move(launcher);
    return previous;
}

} // namespace platform
