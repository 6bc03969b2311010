#include "update/StageRouting.h"

int RouteFinishedDownload(int kind, int phase, const std::wstring& fileName, const std::wstring& launcherFileName,
                          const std::wstring& currentFileName) {
    if (kind == 1 && phase == 2) {
        if (fileName == launcherFileName)
            return 1;
        if (fileName == L"LoginServerList.xml")
            return 2;
        if (fileName == L"UpdateInfo.XML")
            return 3;
        if (fileName == L"ClientVersion.xml")
            return 12;
        return 0;
    }
    if (kind == 1 && phase == 3)
        return 6;
    if (kind == 2 && phase == 3)
        return fileName == L"agentresourcefilelist.txt" ? 7 : 0;
    if (kind == 3 && phase == 3)
        return fileName == L"filelist.txt" ? 8 : 0;
    if (phase == 4 && fileName == currentFileName) {
        switch (kind) {
        case 1:
            return 4;
        case 2:
            return 5;
        case 3:
            return 9;
        default:
            return 0;
        }
    }
    return 0;
}

int StageAwaitedBy(int kind, int phase) {
    static constexpr int kListStages[] = {0, 6, 7, 8};
    static constexpr int kFileStages[] = {0, 4, 5, 9};
    if (kind < 1 || kind > 3)
        return 0;
    if (phase == 3)
        return kListStages[kind];
    if (phase == 4)
        return kFileStages[kind];
    return 0;
}
