#pragma once
// The launcher's update engine: a stage machine on the UI thread. Every finished download of the engine's queue
// ("UpdateMgrDLMgr") ends as message 0x4FE to the main dialog, whose handler calls OnStageSucceeded or
// OnStageFailed with the stage; these pick the next step. The engine reaches windows only by posting to the
// handles of the window objects its owner gives it, so a headless host and the real dialogs are alike to it.
//
// The stages, kinds and phases and the table that maps between them are in StageRouting.h.
#include "core/serverlist/LauncherConfig.h"
#include "core/serverlist/LoginSvrInfo.h"
#include "core/serverlist/ServerList.h"
#include "core/serverlist/SvrGroupTree.h"
#include "core/settings/UpdateInfo.h"
#include "core/system/ThreadBase.h"
#include "core/web/UrlResolve.h"
#include "net/DLMgr.h"
#include "platform/msg/Window.h"
#include "update/FileFetches.h"
#include "update/FilePhase.h"
#include "update/StageRouting.h"
#include "update/formats/VersionList.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What the player's answer to an engine message box leads to (0: nothing follows).
using ErrorChoiceKind = int;

// The launcher section of "ClientVersion.xml" (sub-package clients).
struct ClientVersionInfo {
    std::string ver;
    std::string md5;
    MultiUrlCfg oemServerList; // server-list mirrors
    MultiUrlCfg urls;          // launcher mirrors
};

// Reads "ver", "md5", "url" and "OEMServerList" directly under the root element, whatever its name. A missing
// or empty child keeps what the record held. False when the document has no root element.
bool ParseClientVersionInfo(ClientVersionInfo& info, TiXmlDocument* document);

// Set to 1 once a loaded downloaded server list carried the built-in marker; never cleared. The saving of the
// chosen server reads it.
extern std::atomic<int> ServerListMarked;

// Two MD5 texts name the same digest: equal ignoring ASCII letter case (published digests come in either case).
bool SameMd5Text(const std::string& a, const std::string& b);
// The text is an MD5 as the launcher computes it: 32 upper-case hexadecimal digits. A version-list entry whose
// digest is not never matches its download.
bool IsUpperMd5Text(const std::string& text);

struct ParsedServerList;

class CUpdateMgr : public ThreadBase {
public:
    CUpdateMgr();
    // Stops the worker (asking it to end, never by force), the queue host and a hand-over thread, and waits
    // for all of them.
    ~CUpdateMgr() override;

    // --- Stage machine (UI thread) ---
    // `detail` is the message's lParam: for a changed-file stage the number of the fetch that ended (0: the
    // walk's own verdict on its current entry), which tells the current file's end from an earlier fetch's.
    void OnStageSucceeded(UpdateStage stage, LPARAM detail = 0);
    void OnStageFailed(UpdateStage stage, LPARAM detail = 0);
    // Posts 0x4FE (stage << 16 | (ok & 0xFFFF), lParam) to the main dialog; false when it has no window.
    bool PostStageResult(int ok, UpdateStage stage, LPARAM lParam = 0);
    // Starts the worker for the comparison of a content kind and returns once it runs. A
    // worker still running is asked to stop and waited for first. False when no thread could be started (the
    // caller must then not wait for the worker's end).
    bool RunWorker(UpdateKind kind);
    // Creates "<program>/Extra/<group id>/<area resource id>/"; ids that are not one plain folder name are
    // refused (logged) and nothing is created.
    bool EnsureExtraGroupFolder();
    // m_ExtraResDir := "<program>/Resource3D/Extra/<resource>/", created; a resource that is not one plain folder
    // name is refused (logged) and leaves m_ExtraResDir empty.
    bool PrepareAreaExtraFolder(const std::string& resource);

    // --- Downloads (any thread) and their callbacks (queue host's thread) ---
    // Queues one download into DownloadTemp with the engine's callbacks; the tag carries the phase. maxBytes
    // bounds the file (its listed size; 0: the download ceiling).
    void StartDownload(std::string url, const std::wstring& fileName, const std::wstring& label,
                       const std::string& extraText, int64_t maxBytes = 0);
    // The task StartDownload queues, without the bar updates.
    TaskInfoD NewDownloadTask(std::string url, const std::wstring& fileName, const std::wstring& label,
                              const std::string& extraText, int64_t maxBytes);
    // Makes sure "<program>/DownloadTemp/" exists (m_DownloadTempDir); false, after a message, when it cannot.
    bool PrepareDownloadTemp();
    void OnDownloadNotify(NotifyD& notification, TaskInfoD& task);
    void OnDownloadProgress(DownloadAgent& agent, TaskInfoD& task);
    // The file bar's range for the agent's transfer: its size, 0 while unknown (-1).
    static int64_t FileBarSize(const DownloadAgent& agent);
    void OnDownloadComplete(TaskInfoD& task);
    void OnDownloadFailed(NotifyD& notification, TaskInfoD& task);
    // The stage a finished download of this name ends in the current kind and phase; None when none.
    UpdateStage RouteDownload(const std::wstring& fileName) const;

    // --- Progress dialog and message boxes (any thread) ---
    // Each line shows a text once: a text equal to the line's last one is neither posted nor logged.
    void SetStatusText(const std::wstring& text);
    void SetFileText(const std::wstring& text);
    void SetStageText(const std::wstring& text);
    // Empties both bars, whatever the engine last posted.
    void ResetProgress();
    // Posts a bar's range (kMsgBarRange) or position (kMsgBarPos) to the progress dialog, unless it would not
    // change the bar: the same range again, or the same position again with no other range in between. A file
    // passes through a dozen such updates, most of them repeats.
    void PostBar(UINT message, int barId, LPARAM value);
    // Hides the progress dialog, shows the box (owner mode 2: the progress dialog when it has a window; else the
    // main dialog), hands a kind other than 0 with the answer to OnErrorChoice; returns the answer.
    int ShowMessage(ErrorChoiceKind kind, const std::wstring& text, const std::wstring& caption, UINT type,
                    int ownerMode);

    // --- Start of the update and the launcher check ---
    // Runs on a short-lived thread of the main dialog: folders, the built-in list, the first list download.
    void StartUpdate();
    // Queue "LoginServerList.xml" / "ClientVersion.xml" from the next mirror; false (stage failure posted) when
    // no URL is left.
    bool DownloadLoginServerList();
    bool DownloadClientVersion();
    // True when a launcher download has been started (the stage-2 handler then stops).
    bool LoadLauncherInfo();
    // True when "ClientVersion.xml" was read into m_ClientVersion.
    bool LoadClientVersion();
    // True (replace the launcher) when the published version text differs, or the running launcher's MD5
    // differs from the published one.
    bool CheckLauncherVersion();
    // True when the launcher mirror list of the built-in default server list differs from the downloaded one;
    // false when there is no built-in list or it has no launcher section.
    bool LauncherUrlChanged();

    // --- Launcher self-update ---
    // Queues the launcher from the next mirror (stage 1); false (stage failure posted) when none is left.
    bool DownloadLauncher();
    // handOver false: checks the downloaded launcher's MD5; true when it matches and the hand-over thread was
    // started (logged as forced when the launcher's address changed), false (nothing replaced, nothing run)
    // otherwise, also when the address changed. handOver true: the hand-over itself (stops the
    // downloads, starts the copy in replace mode, gives up the instance lock, ends the process).
    bool ReplaceLauncher(bool handOver);
    // The launcher file name (m_strUpdateExe, or "Vudazezore.exe"), its mirror list and the expected MD5.
    std::wstring LauncherFileName() const;
    MultiUrlCfg& LauncherUrls();
    std::string ExpectedLauncherMd5() const;

    // --- Server lists ---
    // Parses the built-in list and posts it (0x4FB, lParam 0). False, posting nothing, when there is none or it
    // does not parse.
    bool LoadDefaultServerList();
    // Loads "LoginServerList.xml" of DownloadTemp (useBackup: first copied from the backup), keeps a copy as the
    // backup (not when loading from it), posts it (0x4FB, lParam 1). False, posting nothing, when it does not load.
    bool LoadServerList(int useBackup);

    // --- Resource list addresses (texts of ';'-terminated URLs) ---
    std::string BuildVersionFileUrls();
    std::string BuildClientFileBaseUrls();
    std::string BuildAgentResourceListUrls();
    std::string BuildExtraResourceListUrls();

    // --- Game start: from the chosen server to the running game (UI thread) ---
    // The start button: takes the server at `index` of list `list` (0 published, 1 test), follows a merge of its
    // area into another server of the same list, copies the record into m_ServerCopy, resets the per-start flags
    // and starts the pre-launch update. A missing server or merge target: "选择的服不存在，请重新选择！" (logged
    // and shown), nothing starts.
    virtual void OnStartGameCommand(int list, int index);
    // Makes `server` the current server and starts the download of "UpdateInfo.XML" (stage 3). Null: only the
    // status text "没有选择服务器,或者选的服不对！", nothing is downloaded. A `res` that is not one plain folder
    // name is refused (logged) and nothing is downloaded either.
    virtual void StartPreLaunchUpdate(LoginSvrInfo* server);
    // The update-information mirror text of the current server (see the free GetUpdateInfoUrl).
    std::string GetUpdateInfoUrl() const;
    // The first record of list `list` with this id and a non-empty `realareaid`; null for a list above 1, an id
    // of 0 or less, or no match.
    const LoginSvrInfo* FindServerById(int list, int id) const;
    // Starts the game of the current server. On the engine's worker or download thread it only posts
    // kMsgRunGame to the main dialog, whose handler calls it again on the UI thread; false when that post
    // failed (logged). On the UI thread: runs the start, then posts 0x4C8 (1, 1) to the background window after
    // a start, or WM_COMMAND 1031 to the main dialog when the missing executable is repaired automatically.
    // True once the start has been handled there (whatever its result).
    virtual bool RunGame();
    // The player's answer to a box of `kind`, turned into the engine's next step.
    virtual void OnErrorChoice(ErrorChoiceKind kind, int answer);
    // Ends all update activity: no new transfers, the download queue's thread ended, a repair or verification no
    // longer marked running, and the worker waited for while the calling (UI) thread's messages are dispatched.
    // Entered again while an earlier call waits, it returns at once. Returns early, leaving WM_QUIT queued again
    // for the owner's loop, when the application is quitting.
    void Stop();
    using ThreadBase::Stop;
    // The owner's end of the engine, before its windows go: the download queue's thread ended, the engine
    // asked to stop and its worker waited for.
    void Shutdown();

    // --- Steps of the content update (client, agent and Extra phases).
    virtual void OnUpdateInfoLoaded();
    virtual void ApplyDownloadedFile();
    virtual bool DownloadNextDiffFile(const std::wstring& name);
    // The list downloads, each from the next mirror of its list: "UpdateInfo.XML", the client's "full.txt",
    // the agent resources' "agentresourcefilelist.txt" and the Extra resources' "filelist.txt". True when a
    // download was queued.
    virtual bool DownloadUpdateInfo();
    virtual bool DownloadVersionFile();
    virtual bool DownloadCustomVersionFile();
    virtual bool DownloadAgentVersionFile();
    virtual void ContinueExtraUpdate(bool post);

    // --- Content phases: client, agent resources and Extra resources ---
    // Update information and the client check. ReadLocalVersion stores the expected list MD5 (upper case) and
    // is true when the installed "vkr_ver.dat" is missing or differs from it. AskCloseRunningClient is true
    // when the game executable runs in no process; otherwise it asks the player (kind 6) and is false.
    bool ReadLocalVersion(const std::string& md5);
    bool AskCloseRunningClient();
    // Sets the kind on its list step and shows the progress dialog, reset.
    void BeginListPhase(UpdateKind kind);
    // Opening of the phases: each queues its list download; false when no download was queued (the stage
    // failure is then posted).
    bool PrepareVersionFileDownload();
    bool StartAgentResourceUpdate();
    // Difference workers (worker thread). True when the per-file loop or the finishing step started; false when
    // the phase stopped (status text set, or stage failure posted).
    bool DiffClientVersion(const std::wstring& publishedPath);
    bool DiffAgentResources();
    bool DiffExtraVersion();
    // Compares the published list with the phase's installed list into m_FilePhase. A list
    // that does not parse sets the status text and stores the parse failure as the last result; false then.
    bool CompareWithInstalledList(const std::wstring& publishedPath);
    // The agent-resource and Extra phases' comparison: an installed list equal to the published one, or a
    // comparison with no changed entry, shows the empty file bar and is Unchanged; Failed as above.
    enum class ListComparison { Unchanged, Failed, Changed };
    ListComparison CompareListsForUpdate(const std::wstring& installedPath, const std::wstring& publishedPath);
    // Keeps only new or changed entries of the comparison; unchanged ones count as installed. Always true.
    bool PrepareDiffMap();
    // The agent-resource id (the server's unless empty, "0" or "-1", else the configuration's) and its folder
    // "<program>/Resource3D/UserResource/<id>/"; empty folder when the id is not one plain folder name.
    std::string AgentResourceId() const;
    std::wstring AgentResourceDir() const;
    // Finishing steps; each returns 1.
    int FinishClientUpdate(int goOn, int aborted);
    int FinishAgentResourceUpdate();
    int FinishOemUpdate(int aborted);
    // Repair: forget the installed lists of a server and run its update again. RepairSelectedServer is false
    // when a repair or verification already runs, when the game runs (the player is asked) or without a server.
    virtual void OnRepairCommand(int list, int index);
    bool RepairSelectedServer(const LoginSvrInfo* server, int continueFlag);
    bool StartRepair(int continueFlag);
    // Extra start and local verification. StartOemUpdate is false when no Extra server is configured (stage 8
    // failure posted) or the area folder cannot be made. StopLocalVerification ends the verification thread and
    // its hashing workers and returns once they have ended.
    bool StartOemUpdate(const LoginSvrInfo& server);
    void VerifyLocalFiles();
    void StopLocalVerification();
    // The installed Extra list of a server: "<program>/Resource3D/Extra/<id>/filelist.txt"; empty when the id is
    // not one plain folder name.
    static std::wstring ExtraListPathOf(const std::string& serverId);

    // --- The engine's state, for its owner, the tools and the tests ---
    // The owner's windows by handle (null while a window does not exist): the owner sets them once its windows
    // are created. Only handles cross to the engine's threads; a post to a window that is gone does nothing.
    void SetMainWindow(HWND window) { m_pMainDlg = window; }
    void SetProgressWindow(HWND window) { m_pProgressDlg = window; }
    void SetBackgroundWindow(HWND window) { m_pBackgroundWnd = window; }
    // Clears every one of the three that still names `window`.
    void ForgetWindow(HWND window);
    // The background window's busy flag (set while a file is installed: closing waits); null when none.
    void SetBusyFlag(std::atomic<int>* flag) { m_pBusyFlag = flag; }

    // The engine's download queue ("UpdateMgrDLMgr").
    DLMgr& Downloads() { return m_DLMgr; }
    const DLMgr& Downloads() const { return m_DLMgr; }
    bool StopRequested() const { return m_StopRequested.load() != 0; }

    // The content kind, phase and pass of the current update.
    UpdateKind Kind() const { return m_UpdateKind.load(); }
    void SetKind(UpdateKind kind) { m_UpdateKind = kind; }
    UpdatePhase Phase() const { return m_Phase.load(); }
    void SetPhase(UpdatePhase phase) { m_Phase = phase; }
    UpdatePass PassMode() const { return m_PassMode.load(); }
    void SetPassMode(UpdatePass pass) { m_PassMode = pass; }

    // The server the update and the game start are for: a copy of the chosen record, and the server selected
    // (usually that copy; null when none).
    LoginSvrInfo& ServerCopy() { return m_ServerCopy; }
    const LoginSvrInfo* SelectedServer() const { return m_pSelectedServer; }
    void SelectServer(LoginSvrInfo* server) { m_pSelectedServer = server; }
    // The list the start button acted on (0 published, 1 test).
    int ShownList() const { return m_ShownList; }
    void SetShownList(int list) { m_ShownList = list; }

    // The launcher configuration of the loaded server list, its launcher record, the server lists (published
    // and test) and their update-information addresses, and the record of "ClientVersion.xml".
    LauncherConfig& Config() { return m_Config; }
    const LauncherConfig& Config() const { return m_Config; }
    OrvanceInfo& LauncherInfo() { return m_OrvanceInfo; }
    std::vector<LoginSvrInfo>& Servers() { return m_Servers; }
    const std::vector<LoginSvrInfo>& Servers() const { return m_Servers; }
    std::vector<LoginSvrInfo>& TestServers() { return m_TestServers; }
    const std::vector<LoginSvrInfo>& TestServers() const { return m_TestServers; }
    std::string& OfficialUpInfo() { return m_OfficialUpInfo; }
    std::string& TestOfficialUpInfo() { return m_TestOfficialUpInfo; }
    ClientVersionInfo& ClientVersion() { return m_ClientVersion; }

    // Mirror lists the engine downloads from.
    const MultiUrlCfg& UpdateInfoUrls() const { return m_UpdateInfoUrls; }
    void SetUpdateInfoUrls(MultiUrlCfg urls) { m_UpdateInfoUrls = std::move(urls); }
    void SetServerListUrls(MultiUrlCfg urls) { m_ServerListUrls = std::move(urls); }
    void SetClientVersionUrls(MultiUrlCfg urls) { m_ClientVersionUrls = std::move(urls); }

    // The expected MD5 of the client's list (upper case; empty when none is expected).
    const std::string& ExpectedVerFileMd5() const { return m_ExpectedVerFileMd5; }
    void SetExpectedVerFileMd5(std::string md5) { m_ExpectedVerFileMd5 = std::move(md5); }
    // 1 once the Extra update of this start failed.
    int ExtraFailed() const { return m_ExtraFailed; }
    void SetExtraFailed(int failed) { m_ExtraFailed = failed; }
    // The area resource id and the Extra folder PrepareAreaExtraFolder made of it (empty when refused).
    void SetAreaResId(std::string id) { m_AreaResId = std::move(id); }
    const std::wstring& ExtraResDir() const { return m_ExtraResDir; }

    // The comparison of the published list with the installed one and the walk over the changed files.
    const FilePhase& Files() const { return m_FilePhase; }
    // True while the local verification's thread has not been joined.
    bool VerificationRunning() const {
        std::lock_guard guard(m_VerifyThreadLock);
        return m_VerifyThread.joinable();
    }


protected:
    // The worker body: signals its start, runs the comparison of m_WorkerMode and signals its end, also when
    // the comparison fails or throws (then the kind's list stage is reported failed).
    void Run() override;
    // The comparison of one content kind. False when it failed.
    virtual bool RunComparison(UpdateKind kind);

    // Queues `fileName` of `stage` from the next mirror of `urls` (normalised, cache parameter and request token
    // added). No URL left: FailStageOutOfAddresses, false.
    bool DownloadListFile(MultiUrlCfg& urls, const std::wstring& fileName, UpdateStage stage,
                          const std::wstring& statusText);
    // The update is for a test client: the selected server names a client version.
    bool IsTestClientUpdate() const;
    // Posts the failure of `stage` with `resultCode` as its reason; a file stage's reason travels on its own (see
    // m_WalkFailure).
    void FailStageWithoutTransfer(UpdateStage stage, DownloadCode resultCode);
    // Posts the failure of a stage whose mirror list `urls` has no address left: the last address's failure is
    // the reason, and a list that never named an address fails with 286.
    void FailStageOutOfAddresses(const MultiUrlCfg& urls, UpdateStage stage);
    // The result code a failed stage reports: `code` itself when it names a failure. A code that names none
    // (success, an event) is logged and replaced by 256, kept as the queue's last result too, so no failure is
    // ever shown as a success.
    int StageFailureCode(UpdateStage stage, int code);
    // Posts to a window while it exists; false otherwise.
    static bool PostTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The common start of the per-file loop of a phase (bars, installed list, first download); false when the
    // engine is stopping.
    bool StartDiffDownloads();
    // StartDiffDownloads from the first of the ';'-separated `bases`; without any, the phase's download stage
    // fails at once, which reports the phase, and the list stage does not fail as well.
    bool StartDiffDownloadsFrom(const std::string& bases, UpdateStage stage);
    // Empties the file bar and shows the overall position (after each file, and when a phase ends without one).
    void PostEmptyFileBar();
    // Installs the downloaded, checked file of an entry at its target.
    enum class InstallResult { Installed, Failed };
    // `target` is where the entry goes inside the install root, already checked (for a ".dz" the folder it is
    // extracted into, for a ".fz" the file it expands into), `kind` how it is placed.
    InstallResult InstallDownloadedFile(const std::wstring& downloaded, const std::wstring& target, int kind);
    // Counts the entry at the cursor as handled (recorded as installed when `installed`) and goes on.
    bool FinishDiffEntry(bool installed);
    // Queues the fetches of the walk's next entries until FileFetches::kAhead are queued, the current entry's
    // first when none is (from `firstUrl` when given). The tasks go to the queue in one step, after everything
    // they are made from has been read: the comparison worker starts the walk while the window's thread may
    // already handle the first end.
    void FetchAhead(const std::string& firstUrl);
    // Drops the queued fetches (their downloaded files deleted, a running transfer cancelled): the current
    // entry is fetched again, from another mirror or after a failed install, and the entries behind it after it.
    void CancelFetches();

private:
    // The stages of the content update (ContentUpdate.cpp); the other stages are handled by OnStageSucceeded and
    // OnStageFailed themselves.
    void OnContentStageSucceeded(UpdateStage stage, LPARAM detail);
    void OnContentStageFailed(UpdateStage stage, LPARAM detail);
    // The caption of the engine's message boxes.
    static std::wstring MessageCaption();
    void SetLineText(std::wstring& last, int controlId, const std::wstring& text);
    // Logs a finished download that no stage of the current kind and phase waits for.
    void LogStrayDownload(const std::wstring& fileName) const;
    // After a failed launcher download or a downloaded launcher with the wrong MD5: the next mirror, or, with
    // none left, the downloaded server list without a launcher update.
    void ContinueAfterLauncherAttempt(bool failedDownload);
    bool LoadDownloadedListOrFail();
    // Parses a server-list text into the configuration, lists and update-information addresses; the parse, for
    // the main dialog, or null when the list does not parse whole.
    std::unique_ptr<ParsedServerList> ParseServerList(std::string text);
    void ReplaceLauncherThread();

    int m_ShownList = 0;
    CUpdateInfo m_UpdateInfo;
    // The comparison of the published list with the installed one and the walk over the changed files.
    FilePhase m_FilePhase;
    std::atomic<int>* m_pBusyFlag = nullptr;
    // Local verification: the thread, its hashing workers and the entries they share. The thread object is
    // started by a comparison worker and joined by the UI thread's continuation or the next start, so it is
    // handed over under its lock and joined outside it: only one of them ever joins it.
    std::thread m_VerifyThread;
    mutable std::mutex m_VerifyThreadLock;
    std::thread TakeVerifyThread();
    std::vector<std::thread> m_VerifyWorkers;
    std::vector<VerFileEntry> m_VerifyList;
    std::atomic<int> m_VerifyNextStart{0};
    int m_VerifyWorkerCount = 4;
    std::atomic<int> m_VerifyStop{0};
    std::wstring m_VerifyListPath;

    DLMgr m_DLMgr{"UpdateMgrDLMgr"};
    std::string m_DiffCurrentPath; // path of the entry being downloaded or installed ("FILE:" of errors)
    ClientVersionInfo m_ClientVersion;
    LoginSvrInfo m_ServerCopy;
    LoginSvrInfo* m_pSelectedServer = nullptr;
    int m_ContinueAfterRepair = 0;
    OrvanceInfo m_OrvanceInfo;
    LauncherConfig m_Config;
    std::string m_OfficialUpInfo;
    std::string m_TestOfficialUpInfo;
    std::vector<LoginSvrInfo> m_Servers;
    std::vector<LoginSvrInfo> m_TestServers;
    std::string m_BadAddressServers;
    std::string m_ResDir;
    std::wstring m_InstallRoot;
    std::wstring m_DownloadTempDir; // with a trailing '/'
    std::wstring m_ExtraResDir;
    std::string m_AreaResId;
    std::string m_AreaId; // the current server's id, taken by the Extra start
    std::wstring m_ServerListBackupPath;
    MultiUrlCfg m_ClientVersionUrls;
    MultiUrlCfg m_ServerListUrls;
    MultiUrlCfg m_UpdateInfoUrls;
    MultiUrlCfg m_VersionListUrls;
    MultiUrlCfg m_AgentListUrls;
    MultiUrlCfg m_ExtraListUrls;
    MultiUrlCfg m_DiffBaseUrls;
    std::string m_DiffBaseUrl;
    std::wstring m_CurrentFileName;
    // The walk's fetches and how their transfers ended; each end is reported to the main dialog.
    FileFetches m_FileFetches{[this](UpdateStage stage, bool ok, uint64_t sequence) {
        PostStageResult(ok ? 1 : 0, stage, static_cast<LPARAM>(sequence));
    }};
    // The reason of the file walk's own failure (a file that fails its MD5, no mirror left), kept apart from the
    // engine's last result: the fetches cancelled with that failure end meanwhile and set theirs (269).
    std::atomic<int> m_WalkFailure{0};
    std::atomic<UpdatePhase> m_Phase{UpdatePhase::Repair};
    std::atomic<UpdateKind> m_UpdateKind{UpdateKind::None};
    std::atomic<UpdatePass> m_PassMode{UpdatePass::None}; // read by the verification thread
    int m_ExtraFailed = 0;
    int m_RepairRequested = 0;
    std::string m_ExpectedVerFileMd5;
    int m_AfterClientCheck = 0;
    // The owner's windows (see SetMainWindow).
    std::atomic<HWND> m_pMainDlg{nullptr};
    std::atomic<HWND> m_pProgressDlg{nullptr};
    std::atomic<HWND> m_pBackgroundWnd{nullptr};
    HANDLE m_WorkerStartEvent = nullptr;
    std::atomic<UpdateKind> m_WorkerMode{UpdateKind::None};
    std::atomic<int> m_StopRequested{0};
    // Set while a Stop waits for the worker; a Stop entered from the messages it dispatches returns at once.
    std::atomic<bool> m_stopWaiting{false};

    // What the engine last posted to each bar of m_barWindow (overall, file); guarded by m_barLock, which also
    // keeps the posts in the order of the checks.
    struct PostedBar {
        std::optional<LPARAM> range;
        std::optional<LPARAM> pos;
    };
    void PostBarLocked(UINT message, int barId, LPARAM value, bool always);
    std::mutex m_barLock;
    HWND m_barWindow = nullptr;
    PostedBar m_postedBars[2];

    std::mutex m_lineLock;
    std::wstring m_lastStatusText;
    std::wstring m_lastFileText;
    std::wstring m_lastStageText;
    std::thread m_handOverThread;
};
