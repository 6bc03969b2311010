// A content update (the client, the agent resources or the Extra resources of an area), from its list to the
// walk over the changed files, in the order it runs: the update information and the client check, the list
// download, what each content stage does when it succeeds or fails, the comparison with the installed list on the
// worker thread, and the start of the walk, which FileInstall.cpp carries on from download to installed file.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/Sync.h"
#include "update/ErrorChoices.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"
#include "update/formats/PatchLastError.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>

namespace {

// True when a running process executes the file at `path` (the stand-in for a file that cannot be opened
// without sharing). A folder can never be opened as the executable, so it counts as in use.
bool ExecutableInUse(const std::wstring& path) {
    std::error_code error;
    const std::filesystem::path file(WideToUtf8(path));
    if (std::filesystem::is_directory(file, error))
        return true;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(file, error);
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    bool inUse = false;
    while (dirent* item = readdir(proc)) {
        if (item->d_name[0] < '0' || item->d_name[0] > '9')
            continue;
        const std::string link = std::string("/proc/") + item->d_name + "/exe";
        char target[4096];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
        if (length <= 0)
            continue;
        if (std::string(target, static_cast<size_t>(length)) == wanted.string()) {
            inUse = true;
            break;
        }
    }
    closedir(proc);
    return inUse;
}

bool UsableResourceId(const std::string& id) {
    return !id.empty() && id != "0" && id != "-1";
}

} // namespace

void CUpdateMgr::OnUpdateInfoLoaded() {
    const std::wstring path = m_DownloadTempDir + L"UpdateInfo.XML";
    bool loaded = false;
    if (FileExists(path)) {
        loaded = m_UpdateInfo.LoadFile(path);
        if (GetLauncherAppState().keepDownloadTemp.load() == 0)
            DeleteFileIfExists(path);
        if (loaded) {
            LogLine(IsTestClientUpdate() ? L"测试客户端更新信息文件加载成功,检查是否需要更新!"
                                         : L"官方资料更新信息文件加载成功,检查是否需要更新!");
        } else {
            SetStatusText(L"解析UpdateInfo更新配置失败");
        }
    }
    if (loaded) {
        if (ReadLocalVersion(m_UpdateInfo.m_VerFileMd5)) {
            m_AfterClientCheck = 2;
            if (AskCloseRunningClient())
                PrepareVersionFileDownload();
            return;
        }
        FinishClientUpdate(1, 0);
        return;
    }
    if (m_UpdateInfoUrls.IsExhausted()) {
        m_DLMgr.m_lastResult.exchange(kDlParseFailed);
        PostStageResult(0, UpdateStage::UpdateInfo);
    } else {
        DownloadUpdateInfo();
    }
}

bool CUpdateMgr::ReadLocalVersion(const std::string& md5) {
    m_ExpectedVerFileMd5 = md5;
    StrToUpper(m_ExpectedVerFileMd5);
    const std::wstring installed = GetProgramFolder() + L"/vkr_ver.dat";
    if (!FileExists(installed))
        return true;
    return FileMd5Hex(installed) != m_ExpectedVerFileMd5;
}

bool CUpdateMgr::AskCloseRunningClient() {
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string exe = settings != nullptr ? settings->m_strGameExe : std::string();
    const std::wstring path = GetProgramFolder() + L"/" + Gb18030ToWide(exe);
    if (!PathExists(path) || !ExecutableInUse(path))
        return true;
    ShowMessage(
        6,
        L"登录器检查到客户端需要更新,建议关闭客户端点击[重试],请选择:!\r\n\t点击[取消]退出登录器\r\n\t点击[重试]继续"
        L"更新\r\n\t点击[继续]跳过更新",
        L"注意", kRunningClientBoxStyle, 2);
    return false;
}

bool CUpdateMgr::DownloadUpdateInfo() {
    return DownloadListFile(m_UpdateInfoUrls, L"UpdateInfo.XML", UpdateStage::UpdateInfo,
                            IsTestClientUpdate() ? L"正在下载测试客户端更新信息文件" : L"正在下载官方资料更新信息文件");
}

// A content kind's first step: its list is downloaded next, with the progress dialog shown and reset.
void CUpdateMgr::BeginListPhase(UpdateKind kind) {
    m_UpdateKind = kind;
    m_Phase = UpdatePhase::VersionList;
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
}

bool CUpdateMgr::PrepareVersionFileDownload() {
    m_AfterClientCheck = 0;
    BeginListPhase(UpdateKind::Client);
    m_VersionListUrls = MultiUrlCfg(BuildVersionFileUrls());
    return DownloadVersionFile();
}

bool CUpdateMgr::DownloadVersionFile() {
    return DownloadListFile(m_VersionListUrls, L"full.txt", UpdateStage::VersionList,
                            IsTestClientUpdate() ? L"正在下载测试版本文件" : L"正在下载官方资料版本文件");
}

// What the content stages do when their download or step succeeded and when it failed.
void CUpdateMgr::OnContentStageSucceeded(UpdateStage stage, LPARAM detail) {
    switch (stage) {
    case UpdateStage::UpdateInfo:
        OnUpdateInfoLoaded();
        break;
    case UpdateStage::ClientFile:
    case UpdateStage::AgentFile:
    case UpdateStage::ExtraFile:
        // Files are installed in the walk's order: an end that comes early waits for its entry's turn.
        if (m_FileFetches.Arrive(static_cast<uint64_t>(detail)) == FileFetches::Arrival::Current)
            ApplyDownloadedFile();
        break;
    case UpdateStage::VersionList: {
        if (m_ExpectedVerFileMd5.empty()) {
            // The update information named no digest of the list: nothing can check it.
            FailStageWithoutTransfer(UpdateStage::UpdateInfo, kDlParseFailed);
            break;
        }
        const std::wstring path = m_DownloadTempDir + L"full.txt";
        if (FileExists(path) && SameMd5Text(FileMd5Hex(path), m_ExpectedVerFileMd5)) {
            m_InstallRoot = GetProgramFolder();
            if (RunWorker(UpdateKind::Client))
                WaitStop(-1);
        } else {
            LogLine(L"文件 full.txt 未同步，尝试切换下载地址");
            DeleteFileIfExists(m_DownloadTempDir + L"full.txt");
            FailStageWithoutTransfer(UpdateStage::VersionList, kDlNotLatest);
        }
        break;
    }
    case UpdateStage::AgentList:
        m_InstallRoot = GetProgramFolder();
        if (RunWorker(UpdateKind::AgentResources))
            WaitStop(-1);
        break;
    case UpdateStage::ExtraList:
        m_InstallRoot = m_ExtraResDir;
        if (RunWorker(UpdateKind::Extra))
            WaitStop(-1);
        break;
    default:
        break;
    }
}

void CUpdateMgr::OnContentStageFailed(UpdateStage stage, LPARAM detail) {
    int code = m_DLMgr.m_lastResult.load();
    if (IsFileStage(stage)) {
        // A fetch's failure counts once its entry is current; the walk's own verdict (detail 0) always does.
        if (detail != 0) {
            const uint64_t sequence = static_cast<uint64_t>(detail);
            if (m_FileFetches.Arrive(sequence) != FileFetches::Arrival::Current)
                return;
            const std::optional<FileFetches::End> end = m_FileFetches.TakeEnd(sequence);
            if (!end)
                return;
            code = end->result;
            m_DLMgr.m_lastResult.exchange(code);
        } else if (const int verdict = m_WalkFailure.exchange(0); verdict != 0) {
            code = verdict;
            m_DLMgr.m_lastResult.exchange(code);
        }
        // The entry is fetched again from the next mirror, or the update stops: the fetches behind it go.
        CancelFetches();
    }
    code = StageFailureCode(stage, code);
    const std::wstring result = DownloadResultText(code);
    const bool testClient = IsTestClientUpdate();
    const std::wstring file = Gb18030ToWide(m_DiffCurrentPath);
    switch (stage) {
    case UpdateStage::UpdateInfo:
        if (m_UpdateInfoUrls.IsExhausted()) {
            if (testClient) {
                SetStatusText(L"测试客户端更新信息文件下载遇到错误, Error:" + result);
                ShowMessage(1, L"测试客户端更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:" + result,
                            MessageCaption(), MB_OKCANCEL, 1);
            } else {
                SetStatusText(L"官方资料更新信息文件下载遇到错误, Error:" + result);
                ShowMessage(1, L"官方资料更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:" + result,
                            MessageCaption(), MB_OKCANCEL, 1);
            }
        } else {
            SetStatusText(testClient ? L"使用备用地址下载测试客户端更新信息文件,继续更新!"
                                     : L"使用备用地址下载官方资料更新信息文件,继续更新!");
            DownloadUpdateInfo();
        }
        break;
    case UpdateStage::ClientFile:
        if (m_DiffBaseUrls.IsExhausted()) {
            if (testClient) {
                ShowMessage(
                    5, L"根据差异列表更新测试客户端遇到错误!点[确定]继续游戏!\r\nFILE:" + file + L"\r\nERROR:" + result,
                    MessageCaption(), MB_OKCANCEL, 1);
            } else {
                ShowMessage(
                    2, L"根据差异列表更新官方资料遇到错误!点[确定]继续游戏!\r\nFILE:" + file + L"\r\nERROR:" + result,
                    MessageCaption(), MB_OKCANCEL, 1);
            }
        } else {
            const std::string base = m_DiffBaseUrls.Next();
            if (base.empty()) {
                FailStageWithoutTransfer(UpdateStage::ClientFile, static_cast<DownloadCode>(code));
            } else {
                m_DiffBaseUrl = base;
                DownloadNextDiffFile(L"");
            }
        }
        break;
    case UpdateStage::AgentFile:
    case UpdateStage::ExtraFile:
        if (m_DiffBaseUrls.IsExhausted()) {
            if (stage == UpdateStage::ExtraFile)
                m_ExtraFailed = 1;
            ShowMessage(5,
                        (stage == UpdateStage::AgentFile
                             ? L"根据差异列表更新代理资源遇到错误!点[确定]继续游戏!\r\nFILE:"
                             : L"本区附加资料更新遇到错误,是否继续游戏?\r\nFILE:") +
                            file + L"\r\nERROR:" + result,
                        MessageCaption(), MB_OKCANCEL, 1);
        } else {
            const std::string base = m_DiffBaseUrls.Next();
            if (base.empty()) {
                FailStageWithoutTransfer(stage, static_cast<DownloadCode>(code));
            } else {
                // Agent-resource bases already end in their resource folder; Extra bases get the area folder.
                m_DiffBaseUrl = stage == UpdateStage::AgentFile ? base : base + "/" + m_ResDir + "/";
                DownloadNextDiffFile(L"");
            }
        }
        break;
    case UpdateStage::VersionList:
        if (m_VersionListUrls.IsExhausted()) {
            ShowMessage(3,
                        (testClient ? L"测试客户端版本文件下载遇到错误!点[确定]继续游戏!\r\nERROR:"
                                    : L"版本文件下载遇到错误!点[确定]继续游戏!\r\nERROR:") +
                            result,
                        MessageCaption(), MB_OKCANCEL, 1);
        } else {
            DownloadVersionFile();
        }
        break;
    case UpdateStage::AgentList:
        if (m_AgentListUrls.IsExhausted()) {
            SetStatusText(L"代理资源文件下载遇到错误, Error:" + result);
            ShowMessage(3, L"代理资源文件下载遇到错误!点[确定]继续游戏!\r\nERROR:" + result, L"提示", MB_OKCANCEL, 1);
        } else {
            SetStatusText(L"使用备用地址下载自定义版本文件,继续更新!");
            DownloadCustomVersionFile();
        }
        break;
    case UpdateStage::ExtraList:
        if (m_ExtraListUrls.IsExhausted()) {
            m_ExtraFailed = 1;
            ShowMessage(4, L"本区附加资料更新遇到错误,是否继续游戏?\r\nERROR:" + result, L"提示", MB_OKCANCEL, 1);
        } else {
            DownloadAgentVersionFile();
        }
        break;
    default:
        break;
    }
}

bool CUpdateMgr::RunWorker(UpdateKind kind) {
    if (m_hThread.load() != nullptr) {
        // The earlier comparison checks the stop flag and ends by itself; it is never cut off mid-way.
        m_StopRequested = 1;
        Stop(INFINITE);
    }
    // The end signal of an earlier run (or of the stop request) must not end the wait for this run.
    ResetEvent(m_hEvent);
    m_StopRequested = 0;
    m_WorkerMode = kind;
    if (!StartThread(m_WorkerStartEvent)) {
        LogLine(L"更新线程无法启动");
        return false;
    }
    return true;
}

namespace {

// The name in DownloadTemp of the list a content kind compares with its installed one.
const wchar_t* PublishedListName(UpdateKind kind) {
    switch (kind) {
    case UpdateKind::Client:
        return L"full.txt";
    case UpdateKind::AgentResources:
        return L"agentresourcefilelist.txt";
    case UpdateKind::Extra:
        return L"filelist.txt";
    case UpdateKind::None:
        break;
    }
    return nullptr;
}

} // namespace

void CUpdateMgr::Run() {
    // Consumes an end signal left over from an earlier run before the start is reported, so the UI thread's
    // wait that follows the start sees only this run's end.
    WaitStop(0);
    SetEvent(m_WorkerStartEvent);
    const UpdateKind kind = m_WorkerMode.load();
    bool ok = false;
    try {
        ok = RunComparison(kind);
    } catch (const std::exception& error) {
        LogLine(L"更新线程异常: " + Utf8ToWide(error.what()));
    } catch (...) {
        LogLine(L"更新线程异常");
    }
    if (!ok && m_StopRequested.load() == 0) {
        // A failed comparison is never reported with the last transfer's success.
        int expected = kDlSuccess;
        m_DLMgr.m_lastResult.compare_exchange_strong(expected, kDlNoResult);
        // The list that could not be compared is not kept; the next mirror downloads it again.
        if (const wchar_t* list = PublishedListName(kind))
            DeleteFileIfExists(m_DownloadTempDir + list);
        const UpdateStage stage = ListStageOf(kind);
        if (stage != UpdateStage::None)
            PostStageResult(0, stage);
    }
    SetEvent(m_hEvent);
}

bool CUpdateMgr::RunComparison(UpdateKind kind) {
    m_FilePhase.ResetSkipped();
    switch (kind) {
    case UpdateKind::Client:
        return DiffClientVersion(m_DownloadTempDir + L"full.txt");
    case UpdateKind::AgentResources:
        return DiffAgentResources();
    case UpdateKind::Extra:
        return DiffExtraVersion();
    case UpdateKind::None:
        break;
    }
    return false;
}

bool CUpdateMgr::DiffClientVersion(const std::wstring& publishedPath) {
    ResetProgress();
    m_FilePhase.Reset(GetProgramFolder() + L"/vkr_ver.dat");
    if (!CompareWithInstalledList(publishedPath))
        return false;
    if (!m_FilePhase.HasChanges()) {
        PostEmptyFileBar();
        FinishClientUpdate(1, 0);
        return true;
    }
    return StartDiffDownloadsFrom(BuildClientFileBaseUrls(), FileStageOf(UpdateKind::Client));
}

CUpdateMgr::ListComparison CUpdateMgr::CompareListsForUpdate(const std::wstring& installedPath,
                                                              const std::wstring& publishedPath) {
    if (FileExists(installedPath) && FileMd5Hex(installedPath) == FileMd5Hex(publishedPath)) {
        SetStatusText(L"新旧版本一样,无需更新!");
        PostEmptyFileBar();
        return ListComparison::Unchanged;
    }
    SetStatusText(L"产生版本差异列表!");
    if (!CompareWithInstalledList(publishedPath))
        return ListComparison::Failed;
    if (!m_FilePhase.HasChanges()) {
        PostEmptyFileBar();
        return ListComparison::Unchanged;
    }
    return ListComparison::Changed;
}

bool CUpdateMgr::CompareWithInstalledList(const std::wstring& publishedPath) {
    if (m_FilePhase.Compare(publishedPath))
        return true;
    // A bad published list (an error page, say) says nothing about what is installed: the installed list stays,
    // and the failed list stage takes the next mirror or tells the player that the list did not parse.
    SetStatusText(GetPatchLastError());
    m_DLMgr.m_lastResult.exchange(kDlParseFailed);
    return false;
}

bool CUpdateMgr::PrepareDiffMap() {
    m_FilePhase.KeepChangedEntries();
    return true;
}

bool CUpdateMgr::StartDiffDownloadsFrom(const std::string& bases, UpdateStage stage) {
    m_DiffBaseUrls = MultiUrlCfg(bases);
    m_DiffBaseUrl = m_DiffBaseUrls.Next();
    if (m_DiffBaseUrl.empty()) {
        // The stage failure now reports the phase; the list stage must not fail as well.
        FailStageWithoutTransfer(stage, kDlNoDownloadUrl);
        return true;
    }
    return StartDiffDownloads();
}

bool CUpdateMgr::StartDiffDownloads() {
    m_FilePhase.ResetCounts();
    SetStatusText(L"版本差异产生完成,准备下载!");
    PostTo(m_pProgressDlg, kMsgSizeDisplay, 0, 1);
    if (m_StopRequested.load() != 0)
        return false;
    m_Phase = UpdatePhase::Files;
    // Fetches an earlier walk left behind (it was stopped) are of no use to this one, nor is its failure.
    CancelFetches();
    m_WalkFailure.store(0);
    // The list on disk may still name the old forms of the files about to change: from now on it names only
    // the unchanged entries and the files handled so far.
    m_FilePhase.Begin();
    PostBar(kMsgBarRange, kBarFile, 0);
    PostBar(kMsgBarPos, kBarFile, 0);
    PostBar(kMsgBarRange, kBarOverall, m_FilePhase.TotalCount());
    PostBar(kMsgBarPos, kBarFile, 0);
    PostBar(kMsgBarPos, kBarOverall, m_FilePhase.DoneCount());
    DownloadNextDiffFile(L"");
    return true;
}

void CUpdateMgr::PostEmptyFileBar() {
    PostBar(kMsgBarRange, kBarFile, 0);
    PostBar(kMsgBarPos, kBarFile, 0);
    PostBar(kMsgBarPos, kBarOverall, m_FilePhase.DoneCount());
}

// --- The agent resources: the same steps with their own list and folder.

bool CUpdateMgr::StartAgentResourceUpdate() {
    LogLine(L"========开始更新AgentResource资料=========");
    SetStageText(L"更新阶段:更新AgentResource资料");
    SetStatusText(L"更新AgentResource资料");
    SetFileText(L"");
    BeginListPhase(UpdateKind::AgentResources);
    m_AgentListUrls = MultiUrlCfg(BuildAgentResourceListUrls());
    return DownloadCustomVersionFile();
}

bool CUpdateMgr::DownloadCustomVersionFile() {
    return DownloadListFile(m_AgentListUrls, L"agentresourcefilelist.txt", UpdateStage::AgentList,
                            L"正在下载自定义版本文件");
}

std::string CUpdateMgr::AgentResourceId() const {
    if (m_pSelectedServer != nullptr && UsableResourceId(m_pSelectedServer->userresourceid))
        return m_pSelectedServer->userresourceid;
    return m_Config.userresourceid;
}

std::wstring CUpdateMgr::AgentResourceDir() const {
    const std::string id = AgentResourceId();
    if (!IsSafePathSegment(id)) {
        LogLine(L"代理资源目录名无效: " + Gb18030ToWide(id));
        return {};
    }
    std::wstring folder = GetProgramFolder() + L"/Resource3D/UserResource/" + Gb18030ToWide(id) + L"/";
    GetFullPath(folder, L"");
    return folder;
}

bool CUpdateMgr::DiffAgentResources() {
    m_FilePhase.Clear();
    ResetProgress();
    const std::string id = AgentResourceId();
    const std::wstring folder = AgentResourceDir();
    if (folder.empty()) {
        SetStatusText(L"代理资源目录名无效");
        m_DLMgr.m_lastResult.exchange(kDlCannotCreate);
        return false;
    }
    m_InstallRoot = folder;
    const std::wstring installed = folder + L"agentresourcefilelist.txt";
    m_FilePhase.Reset(installed);
    const std::wstring published = m_DownloadTempDir + L"agentresourcefilelist.txt";
    switch (CompareListsForUpdate(installed, published)) {
    case ListComparison::Unchanged:
        FinishAgentResourceUpdate();
        return true;
    case ListComparison::Failed:
        return false;
    case ListComparison::Changed:
        break;
    }
    std::string list;
    MultiUrlCfg servers(m_Config.miniclient);
    for (std::string server = servers.Next(); !server.empty(); server = servers.Next()) {
        while (!server.empty() && server.back() == '/')
            server.pop_back();
        std::string url = server + "/UserResource/" + id + "/";
        NormalizeUrl(url, "");
        list += url + ";";
    }
    return StartDiffDownloadsFrom(list, FileStageOf(UpdateKind::AgentResources));
}

// --- The Extra resources of the area: the same steps after the local verification.

void CUpdateMgr::ContinueExtraUpdate(bool post) {
    if (post) {
        PostTo(m_pMainDlg, kMsgExtraUpdate, 0, 0);
        return;
    }
    // The verification thread posted this continuation as its last step; it has ended or is about to.
    if (std::thread verification = TakeVerifyThread(); verification.joinable())
        verification.join();
    BeginListPhase(UpdateKind::Extra);
    m_ExtraListUrls = MultiUrlCfg(BuildExtraResourceListUrls());
    DownloadAgentVersionFile();
}

bool CUpdateMgr::DownloadAgentVersionFile() {
    return DownloadListFile(m_ExtraListUrls, L"filelist.txt", UpdateStage::ExtraList, L"正在下载代理资料版本文件");
}

bool CUpdateMgr::DiffExtraVersion() {
    ResetProgress();
    const std::wstring installed = m_ExtraResDir + L"filelist.txt";
    m_FilePhase.Reset(installed);
    const std::wstring published = m_DownloadTempDir + L"filelist.txt";
    if (m_ExtraResDir.empty()) {
        SetStatusText(L"附加资料目录名无效");
        m_DLMgr.m_lastResult.exchange(kDlCannotCreate);
        return false;
    }
    switch (CompareListsForUpdate(installed, published)) {
    case ListComparison::Unchanged:
        FinishOemUpdate(0);
        return true;
    case ListComparison::Failed:
        return false;
    case ListComparison::Changed:
        break;
    }
    while (!m_DiffBaseUrl.empty() && (m_DiffBaseUrl.back() == '/' || m_DiffBaseUrl.back() == '\\'))
        m_DiffBaseUrl.pop_back();
    return StartDiffDownloads();
}
