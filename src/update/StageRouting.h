#pragma once
// The update engine's stages, kinds and phases, and the one table that ties them together: which stage a
// finished download ends, which stages belong to a content kind, and which kind a stage belongs to.
//
// A stage names one step that ends in a result message to the main dialog (0x4FE carries its number), so the
// numbers are fixed. A kind is the content being brought up to date; the phase is how far the current pass is.
#include <string>

enum class UpdateStage : int {
    None = 0,
    Launcher = 1,       // the launcher executable
    ServerList = 2,     // "LoginServerList.xml"
    UpdateInfo = 3,     // "UpdateInfo.XML"
    ClientFile = 4,     // a changed file of the client
    AgentFile = 5,      // a changed file of the agent resources
    VersionList = 6,    // "full.txt"
    AgentList = 7,      // "agentresourcefilelist.txt"
    ExtraList = 8,      // the Extra "filelist.txt"
    ExtraFile = 9,      // a changed file of the Extra resources
    AreaLookup = 11,    // the area lookup of the area list (handled by the main dialog, not the engine)
    ClientVersion = 12, // "ClientVersion.xml"
};

enum class UpdateKind : int {
    None = 0,
    Client = 1,
    AgentResources = 2,
    Extra = 3,
};

enum class UpdatePhase : int {
    Repair = 0,           // a repair pass is starting
    ExtraStart = 1,       // the Extra start and its local verification
    ListsAndLauncher = 2, // server list, update information, launcher
    VersionList = 3,      // a content kind's list is downloaded
    Files = 4,            // a content kind's changed files are downloaded and installed
    Done = 5,
};

// What the current pass over the content is: an ordinary update, or a repair or Extra verification that checks
// the installed files themselves (the verification thread reads it).
enum class UpdatePass : int {
    None = 0,
    Ordinary = 1,
    Verification = 2,
};

// The stage a message number names; None for numbers that name no stage.
UpdateStage StageFromNumber(int number);

// The list stage and the changed-file stage of a content kind (None for UpdateKind::None).
UpdateStage ListStageOf(UpdateKind kind);
UpdateStage FileStageOf(UpdateKind kind);
// True for the changed-file stage of any kind.
bool IsFileStage(UpdateStage stage);

// The stage a finished download of this name ends in the kind and phase; None when no row matches. Names are
// compared exactly.
UpdateStage RouteFinishedDownload(UpdateKind kind, UpdatePhase phase, const std::wstring& fileName,
                                  const std::wstring& launcherFileName, const std::wstring& currentFileName);

// The stage a kind and phase wait on when a download matches no row: the list stage while a list downloads,
// the changed-file stage while files download; None in the other phases (nothing is awaited there by name).
UpdateStage StageAwaitedBy(UpdateKind kind, UpdatePhase phase);
