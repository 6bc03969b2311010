// The engine object, its worker thread and the stage machine.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

#include <exception>

std::atomic<int> ServerListMarked{0};

namespace {

std::wstring MessageCaption() {
    return GetLangText(4);
}

} // namespace

bool SameMd5Text(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

CUpdateMgr::CUpdateMgr() : m_InstallRoot(GetProgramFolder()) {}

CUpdateMgr::~CUpdateMgr() {
    m_StopRequested = 1;
    StopLocalVerification();
    // The worker runs this object's Run: it must end before the derived part goes.
    Stop(INFINITE);
    m_DLMgr.StopThread();
    if (m_handOverThread.joinable())
        m_handOverThread.join();
}

bool CUpdateMgr::PostTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window != nullptr && PostMessageW(window, message, wParam, lParam);
}

bool CUpdateMgr::PostStageResult(int ok, UpdateStage stage, LPARAM lParam) {
    return PostTo(m_pMainDlg, kMsgStageResult, PackStageResult(stage, ok), lParam);
}

void CUpdateMgr::FailStageWithoutTransfer(UpdateStage stage, DownloadCode resultCode) {
    m_DLMgr.m_lastResult.exchange(resultCode);
    PostStageResult(0, stage);
}

bool CUpdateMgr::IsTestClientUpdate() const {
    return m_pSelectedServer != nullptr && !m_pSelectedServer->clientverno.empty() &&
           m_pSelectedServer->clientverno != "0";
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
        const UpdateStage stage = ListStageOf(kind);
        if (stage != UpdateStage::None)
            PostStageResult(0, stage);
    }
    SetEvent(m_hEvent);
}

bool CUpdateMgr::EnsureExtraGroupFolder() {
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string group = settings != nullptr ? settings->m_strGroupID : std::string();
    if (!IsSafePathSegment(group) || !IsSafePathSegment(m_AreaResId)) {
        LogLine(L"附加资料目录名无效: " + Gb18030ToWide(group) + L"/" + Gb18030ToWide(m_AreaResId));
        return false;
    }
    std::wstring folder =
        GetProgramFolder() + L"/Extra/" + Gb18030ToWide(group) + L"/" + Gb18030ToWide(m_AreaResId) + L"/";
    GetFullPath(folder, L"");
    return CreateDirectories(folder, false);
}

bool CUpdateMgr::PrepareAreaExtraFolder(const std::string& resource) {
    if (!IsSafePathSegment(resource)) {
        LogLine(L"附加资料目录名无效: " + Gb18030ToWide(resource));
        m_ExtraResDir.clear();
        return false;
    }
    std::wstring folder = GetProgramFolder() + L"/Resource3D/" + L"/Extra/" + Gb18030ToWide(resource) + L"/";
    GetFullPath(folder, L"");
    m_ExtraResDir = folder;
    return CreateDirectories(folder, false);
}

void CUpdateMgr::ContinueAfterLauncherAttempt(bool failedDownload) {
    if (!LauncherUrls().IsExhausted()) {
        LogLine(L"使用备用地址更新登录器,继续更新!");
        DownloadLauncher();
        return;
    }
    if (failedDownload) {
        LogLine(L"下载新版登录器失败,尝试继续更新流程");
        GetLauncherAppState().skipSelfUpdate = 1;
        m_Phase = UpdatePhase::ListsAndLauncher;
    } else {
        LogLine(L"跳过更新自己,继续更新!");
    }
    LoadDownloadedListOrFail();
}

// Loads the downloaded server list; success hides the progress dialog, failure goes on as a failed list
// download (next mirror, backup or message), so the update never stops without a word.
bool CUpdateMgr::LoadDownloadedListOrFail() {
    if (LoadServerList(0)) {
        PostTo(m_pProgressDlg, kMsgShowProgress, kSwHide, 0);
        return true;
    }
    FailStageWithoutTransfer(UpdateStage::ServerList, kDlParseFailed);
    return false;
}

void CUpdateMgr::OnStageSucceeded(UpdateStage stage) {
    switch (stage) {
    case UpdateStage::Launcher:
        if (!ReplaceLauncher(false))
            ContinueAfterLauncherAttempt(false);
        break;
    case UpdateStage::ServerList:
        if (GetLauncherAppState().skipSelfUpdate.load() != 0 || !LoadLauncherInfo()) {
            LogLine(L"跳过更新自己,继续更新!");
            LoadDownloadedListOrFail();
        }
        break;
    case UpdateStage::UpdateInfo:
        OnUpdateInfoLoaded();
        break;
    case UpdateStage::ClientFile:
    case UpdateStage::AgentFile:
    case UpdateStage::ExtraFile:
        ApplyDownloadedFile();
        break;
    case UpdateStage::VersionList: {
        if (m_ExpectedVerFileMd5.empty()) {
            PostStageResult(0, UpdateStage::UpdateInfo);
            break;
        }
        const std::wstring path = m_DownloadTempDir + L"full.txt";
        if (FileExists(path) && SameMd5Text(FileMd5Hex(path), m_ExpectedVerFileMd5)) {
            m_InstallRoot = GetProgramFolder();
            if (RunWorker(UpdateKind::Client))
                WaitStop(-1);
        } else {
            LogLine(L"文件 full.txt 未同步，尝试切换下载地址");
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
    case UpdateStage::ClientVersion:
        if (LoadClientVersion())
            DownloadLoginServerList();
        else
            FailStageWithoutTransfer(UpdateStage::ClientVersion, kDlParseFailed);
        break;
    default:
        break;
    }
}

void CUpdateMgr::OnStageFailed(UpdateStage stage) {
    const std::wstring result = m_DLMgr.GetLastResultText();
    const bool testClient = IsTestClientUpdate();
    const std::wstring file = Gb18030ToWide(m_DiffCurrentPath);
    switch (stage) {
    case UpdateStage::Launcher:
        ContinueAfterLauncherAttempt(true);
        break;
    case UpdateStage::ServerList:
        if (m_ServerListUrls.IsExhausted()) {
            if (FileExists(m_ServerListBackupPath) && LoadServerList(1)) {
                ShowMessage(0, L"区服列表下载失败，使用备份列表!", MessageCaption(), MB_OK, 1);
            } else {
                ShowMessage(0, L"服务器列表下载遇到错误! 请稍后再试或者反馈客服!\r\n错误信息: " + result,
                            MessageCaption(), MB_OK, 1);
            }
        } else {
            LogLine(L"使用备用地址下载区服列表,继续更新!");
            DownloadLoginServerList();
        }
        break;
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
                PostStageResult(0, UpdateStage::ClientFile);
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
                PostStageResult(0, stage);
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
    case UpdateStage::ClientVersion:
        if (m_ClientVersionUrls.IsExhausted()) {
            SetStatusText(L"客户端子包版本信息文件下载遇到错误, Error:" + result);
            ShowMessage(1, L"客户端子包版本信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:" + result, MessageCaption(),
                        MB_OKCANCEL, 1);
        } else {
            SetStatusText(L"使用备用地址下载客户端子包版本信息文件,继续更新!");
            DownloadClientVersion();
        }
        break;
    default:
        break;
    }
}
