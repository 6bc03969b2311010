/*
 * Decides which stage a finished download ends, working only from its arguments and one constant
 * table. The table gives each content kind its list stage, file stage and list name, and RouteOf
 * is the single way into it. The client's ListsAndLauncher phase is the exception: its fixed file
 * names are matched in RouteFinishedDownload itself. UpdateStage::None is the common answer for no
 * match, so callers have to test for it.
 */
#include "update/StageRouting.h"

namespace {

// One row per content kind. A null list name accepts any finished download while the list is awaited (the
// client's list is fetched under mirror-given names).
struct KindRoute {
    UpdateKind kind;
    UpdateStage listStage;
    UpdateStage fileStage;
    const wchar_t* listFileName;
};

constexpr KindRoute kKindRoutes[] = {
    {UpdateKind::Client, UpdateStage::VersionList, UpdateStage::ClientFile, nullptr},
    {UpdateKind::AgentResources, UpdateStage::AgentList, UpdateStage::AgentFile, L"agentresourcefilelist.txt"},
    {UpdateKind::Extra, UpdateStage::ExtraList, UpdateStage::ExtraFile, L"filelist.txt"},
};

// Null for UpdateKind::None or any other kind without a row; the callers turn that into
// UpdateStage::None.
const KindRoute* RouteOf(UpdateKind kind) {
    for (const KindRoute& route : kKindRoutes) {
        if (route.kind == kind)
            return &route;
    }
    return nullptr;
}

} // namespace

UpdateStage StageFromNumber(int number) {
    // The enum has a fixed underlying type, so casting any int is defined, and unlisted values
    // such as 10 or 13 fall through to None. A new stage needs its case here, or StageOf reads its
    // message as None.
    switch (static_cast<UpdateStage>(number)) {
    case UpdateStage::Launcher:
    case UpdateStage::ServerList:
    case UpdateStage::UpdateInfo:
    case UpdateStage::ClientFile:
    case UpdateStage::AgentFile:
    case UpdateStage::VersionList:
    case UpdateStage::AgentList:
    case UpdateStage::ExtraList:
    case UpdateStage::ExtraFile:
    case UpdateStage::AreaLookup:
    case UpdateStage::ClientVersion:
        return static_cast<UpdateStage>(number);
    case UpdateStage::None:
        break;
    }
    return UpdateStage::None;
}

UpdateStage ListStageOf(UpdateKind kind) {
    const KindRoute* route = RouteOf(kind);
    return route != nullptr ? route->listStage : UpdateStage::None;
}

UpdateStage FileStageOf(UpdateKind kind) {
    const KindRoute* route = RouteOf(kind);
    return route != nullptr ? route->fileStage : UpdateStage::None;
}

bool IsFileStage(UpdateStage stage) {
    for (const KindRoute& route : kKindRoutes) {
        if (route.fileStage == stage)
            return true;
    }
    return false;
}

UpdateStage RouteFinishedDownload(UpdateKind kind, UpdatePhase phase, const std::wstring& fileName,
                                  const std::wstring& launcherFileName, const std::wstring& currentFileName) {
    // Only the client kind has these names; another kind in this phase goes on to the table and
    // ends as None, since neither phase test below holds.
    if (kind == UpdateKind::Client && phase == UpdatePhase::ListsAndLauncher) {
        if (fileName == launcherFileName)
            return UpdateStage::Launcher;
        if (fileName == L"LoginServerList.xml")
            return UpdateStage::ServerList;
        if (fileName == L"UpdateInfo.XML")
            return UpdateStage::UpdateInfo;
        if (fileName == L"ClientVersion.xml")
            return UpdateStage::ClientVersion;
        return UpdateStage::None;
    }
    const KindRoute* route = RouteOf(kind);
    if (route == nullptr)
        return UpdateStage::None;
    // AgentResources accepts only "agentresourcefilelist.txt" here, so "filelist.txt" gives None,
    // while Client accepts any name.
    if (phase == UpdatePhase::VersionList)
        return route->listFileName == nullptr || fileName == route->listFileName ? route->listStage : UpdateStage::None;
    if (phase == UpdatePhase::Files && fileName == currentFileName)
        return route->fileStage;
    return UpdateStage::None;
}

UpdateStage StageAwaitedBy(UpdateKind kind, UpdatePhase phase) {
    if (phase == UpdatePhase::VersionList)
        return ListStageOf(kind);
    if (phase == UpdatePhase::Files)
        return FileStageOf(kind);
    return UpdateStage::None;
}
