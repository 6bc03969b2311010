/*
 * Loads and starts the engine on a worker thread, and lets the first Begin end in a posted message
 * whether the thread did the work, was not needed or could not be started.
 */
#include "ui/WebEngineStart.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "ui/WebEngine.h"

#include <sys/stat.h>

#include <system_error>

WebEngineStart::~WebEngineStart() {
    // Destroying a std::thread that is still joinable would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
}

void WebEngineStart::Begin(const std::wstring& folder, HWND notify, UINT message) {
    if (std::exchange(m_begun, true))
        return;
    std::wstring base = folder;
    // "/opt/game//" and "/opt/game" give the same path; "/" becomes empty and is refused below.
    while (!base.empty() && base.back() == L'/')
        base.pop_back();
    const std::string path = WideToUtf8(base + L"/" + kWebEngineFileName);
    struct stat info {};
    if (TheWebEngine().IsLoaded() || base.empty() || base.front() != L'/' || ::stat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        PostMessageW(notify, message, 0, 0);
        return;
    }
    try {
        // The thread works on copies, so it uses nothing of this object.
        m_thread = std::thread([path, notify, message] {
            // The window's thread binds the library later; what went wrong here is reported by its loader then.
            StartWebEngineLibrary(path, nullptr);
            PostMessageW(notify, message, 0, 0);
        });
    } catch (const std::system_error& error) {
        LogLine(L"web engine: no thread to start it on (" + Utf8ToWide(error.what()) +
                L"); it starts on the window's thread");
        PostMessageW(notify, message, 0, 0);
    }
}
