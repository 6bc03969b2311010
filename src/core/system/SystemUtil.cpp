/*
 * Recognises a game client folder by the files in it and reads the process's working directory as
 * wide text.
 */
#include "core/system/SystemUtil.h"

#include "core/files/FileUtil.h"
#include "core/text/TextConv.h"

#include <climits>
#include <unistd.h>

// One name from each group is enough, but every group must match: a folder with "data" and
// "GameStartSetting.xml" still fails without "node.dll".
bool IsGameFolder(const std::wstring& folder) {
    if (!PathExists(folder + L"/Resource3D") && !PathExists(folder + L"/data") && !PathExists(folder + L"/VKR_Data"))
        return false;
    if (!PathExists(folder + L"/Resource3D/Setting/GameBasicSetting.xml") &&
        !PathExists(folder + L"/GameStartSetting.xml"))
        return false;
    return FindWebEngineDll(folder);
}

bool FindWebEngineDll(const std::wstring& folder) {
    return PathExists(folder + L"/node.dll");
}

std::wstring GetCurrentDir() {
    char buffer[PATH_MAX] = {};
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return {};
    return Utf8ToWide(buffer);
}
