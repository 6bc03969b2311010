#include "ui/WebEngineStart.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "ui/WebEngine.h"
#include "ui/WebEngineApi.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <system_error>

namespace {

// Loads the library and runs its start. The handle stays open for the process's life: the window's thread opens
// the same library again (and so finds it loaded), and the engine it started runs until the process ends.
void LoadAndStart(const std::string& path) {
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return; // the window's thread reports it when it loads the library itself
    void* start = ::dlsym(library, "wkeInitializeEx");
    if (!start)
        return;
    wkeInitializeExFunction initialize = nullptr;
    static_assert(sizeof initialize == sizeof start);
    std::memcpy(&initialize, &start, sizeof initialize);
    initialize(nullptr);
}

} // namespace

WebEngineStart::~WebEngineStart() {
    if (m_thread.joinable())
        m_thread.join();
}

void WebEngineStart::Begin(const std::wstring& folder, HWND notify, UINT message) {
    if (std::exchange(m_begun, true))
        return;
    std::wstring base = folder;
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
        m_thread = std::thread([path, notify, message] {
            LoadAndStart(path);
            PostMessageW(notify, message, 0, 0);
        });
    } catch (const std::system_error& error) {
        LogLine(L"web engine: no thread to start it on (" + Utf8ToWide(error.what()) +
                L"); it starts on the window's thread");
        PostMessageW(notify, message, 0, 0);
    }
}
