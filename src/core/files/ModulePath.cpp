#include "core/files/ModulePath.h"

#include "core/text/TextConv.h"

#include <climits>
#include <unistd.h>

std::wstring GetModuleFileNameStr() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A full buffer may be a cut path: no answer rather than a wrong one.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return {};
    return Utf8ToWide(std::string_view(buffer, static_cast<size_t>(length)));
}

// Both are computed once, on the first call from whichever thread comes first; the program file does not move
// while it runs.
const std::wstring& GetModulePath() {
    static const std::wstring cache = GetModuleFileNameStr();
    return cache;
}

const std::wstring& GetModuleDir() {
    static const std::wstring cache = [] {
        const std::wstring& path = GetModulePath();
        const size_t slash = path.find_last_of(L"/\\");
        if (slash == std::wstring::npos)
            return std::wstring();
        std::wstring folder = path.substr(0, slash);
        while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\'))
            folder.pop_back();
        return folder.empty() ? std::wstring(L"/") : folder;
    }();
    return cache;
}
