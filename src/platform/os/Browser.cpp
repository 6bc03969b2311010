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

bool StartXdgOpen(const std::string& url) {
    const std::string program = FindInPath("xdg-open");
    if (program.empty()) {
        OutputDebugStringW(L"browser: xdg-open not found\n");
        return false;
    }
    SpawnRequest request;
    request.program = program;
    request.arguments = {url};
    int error = 0;
    if (!SpawnProcess(request, &error)) {
        OutputDebugStringW(L"browser: cannot start xdg-open: " + SystemToWide(std::strerror(error)) + L"\n");
        return false;
    }
    return true;
}

} // namespace

bool IsWebAddress(const std::string& url) {
    const bool http = strncasecmp(url.c_str(), "http://", 7) == 0 && url.size() > 7;
    const bool https = strncasecmp(url.c_str(), "https://", 8) == 0 && url.size() > 8;
    if (!http && !https)
        return false;
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool OpenInBrowser(const std::string& url) {
    if (!IsWebAddress(url)) {
        OutputDebugStringW(L"browser: refused to open a non-web address\n");
        return false;
    }
    BrowserLauncher launcher;
    {
        std::lock_guard lock(g_launcherLock);
        launcher = g_launcher;
    }
    return launcher ? launcher(url) : StartXdgOpen(url);
}

BrowserLauncher SetBrowserLauncher(BrowserLauncher launcher) {
    std::lock_guard lock(g_launcherLock);
    BrowserLauncher previous = std::move(g_launcher);
    g_launcher = std::move(launcher);
    return previous;
}

} // namespace platform
