#include "core/files/ModulePath.h"

#include "core/text/TextConv.h"

#include <climits>
#include <mutex>
#include <unistd.h>

std::wstring GetModuleFileNameStr() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A full buffer may be a cut path: no answer rather than a wrong one.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return {};
    return Utf8ToWide(std::string_view(buffer, static_cast<size_t>(length)));
}

namespace {

// Guards both caches: any thread may be the first to ask, and an answer that could not be read is asked again.
std::mutex g_cacheLock;

} // namespace

std::wstring GetModulePath() {
    std::lock_guard lock(g_cacheLock);
    static std::wstring cache;
    if (cache.empty())
        cache = GetModuleFileNameStr();
    return cache;
}

std::wstring GetModuleDir() {
    const std::wstring path = GetModulePath();
    std::lock_guard lock(g_cacheLock);
    static std::wstring cache;
    if (cache.empty()) {
        const size_t slash = path.find_last_of(L"/\\");
        if (slash != std::wstring::npos) {
            std::wstring folder = path.substr(0, slash);
            while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\'))
                folder.pop_back();
            cache = folder.empty() ? L"/" : folder;
        }
    }
    return cache;
}
