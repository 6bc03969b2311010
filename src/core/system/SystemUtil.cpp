#include "core/system/SystemUtil.h"

#include "core/text/TextConv.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders and files both count; an error while testing counts as absent.
bool Exists(const std::wstring& path) {
    struct stat info {};
    return stat(WideToUtf8(path).c_str(), &info) == 0;
}

} // namespace

bool IsGameFolder(const std::wstring& folder) {
    if (!Exists(folder + L"/Resource3D") && !Exists(folder + L"/data") && !Exists(folder + L"/VKR_Data"))
        return false;
    if (!Exists(folder + L"/Resource3D/Setting/GameBasicSetting.xml") && !Exists(folder + L"/GameStartSetting.xml"))
        return false;
    return FindWebEngineDll(folder);
}

bool FindWebEngineDll(const std::wstring& folder) {
    return Exists(folder + L"/node.dll");
}

std::wstring GetCurrentDir() {
    char buffer[PATH_MAX] = {};
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return {};
    return Utf8ToWide(buffer);
}
