// From the chosen server to the running game: the start button, the pre-launch update start, the game start on
// the UI thread, the player's answers to the engine's boxes, and the stop of all update activity.
#include "update/UpdateMgr.h"

#include "core/files/ProgramFolder.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "net/HttpDownloadMgr.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Thread.h"
#include "update/ErrorChoices.h"
#include "update/GameStart.h"
#include "update/LauncherAppState.h"
#include "update/MergedServer.h"
#include "update/ServerLookup.h"
#include "update/UpdateMessages.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

const LoginSvrInfo* CUpdateMgr::FindServerById(int list, int id) const {
    if (list == 0)
        return ::FindServerById(m_Servers, id);
    if (list == 1)
        return ::FindServerById(m_TestServers, id);
    return nullptr;
}

void CUpdateMgr::OnStartGameCommand(int list, int index) {
    const std::vector<LoginSvrInfo>* servers = list == 0 ? &m_Servers : list == 1 ? &m_TestServers : nullptr;
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string api = settings != nullptr ? settings->m_MergedServerApi : std::string();
    // The lookup blocks this thread for at most its own time-out; without an API address nothing is merged.
    const LoginSvrInfo* server =
        ResolveStartServer(servers, index, [&api](int area) { return api.empty() ? 0 : QueryMergedServer(api, area); });
    if (server == nullptr) {
        ShowMessage(0, kServerMissingText, GetLangText(4), MB_OK, 1);
        return;
    }
    m_ShownList = list;
    if (server != &m_ServerCopy)
        m_ServerCopy = *server;
    m_ContinueAfterRepair = 0;
    m_ExtraFailed = 0;
    StartPreLaunchUpdate(&m_ServerCopy);
}

void CUpdateMgr::StartPreLaunchUpdate(LoginSvrInfo* server) {
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
    if (server == nullptr) {
        SetStatusText(L"没有选择服务器,或者选的服不对！");
        return;
    }
    LogLine(L"\r\n========游戏启动更新开始=========");
    // A server without a resource name uses the bare separators; a name that is not one folder is refused.
    std::string resourceDir = "\\\\";
    if (!server->res.empty() && !MakeServerResourceDir(server->res, resourceDir)) {
        SetStatusText(L"没有选择服务器,或者选的服不对！");
        return;
    }
    m_pSelectedServer = server;
    m_Config.resourcedir = resourceDir;
    m_UpdateKind = UpdateKind::Client;
    m_Phase = UpdatePhase::ListsAndLauncher;
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
    // Every start builds the list from the stored addresses, so a test client's folder never carries over.
    m_UpdateInfoUrls.SetList(GetUpdateInfoUrl());
    DownloadUpdateInfo();
}

std::string CUpdateMgr::GetUpdateInfoUrl() const {
    std::string listAddress;
    if (m_pMainDlg != nullptr)
        listAddress = m_ShownList == 1 ? m_TestOfficialUpInfo : m_OfficialUpInfo;
    const std::string clientverno = m_pSelectedServer != nullptr ? m_pSelectedServer->clientverno : std::string();
    return ::GetUpdateInfoUrl(m_Config.officialupinfo, listAddress, clientverno);
}

bool CUpdateMgr::RunGame() {
    const DWORD self = GetCurrentThreadId();
    if (self == m_dwThreadId.load() || self == m_DLMgr.GetThreadId()) {
        // Boxes, the window settings and the started client belong to the UI thread.
        if (PostTo(m_pMainDlg, kMsgRunGame, 0, 0))
            return true;
        LogLine(L"RunGame: 主窗口不存在，无法启动游戏");
        return false;
    }

    const CUpdateSetting* settings = GetUpdateSetting();
    LauncherAppState& app = GetLauncherAppState();
    GameStartRequest request;
    request.server = m_pSelectedServer;
    request.config = m_Config;
    request.areaResId = m_AreaResId;
    request.extraResDir = m_ExtraResDir;
    request.launcherPath = RunningLauncherPath();
    request.launcherFileName = app.launcherFileName;
    request.loginCommand = app.loginCommand;
    request.launcher.programDir = GetProgramFolder();
    request.launcher.listMarked = ServerListMarked.load() != 0;
    request.launcher.serverAddrOverride = app.serverAddress.Get();
    if (settings != nullptr) {
        request.gameExe = settings->m_strGameExe;
        request.oemSvrlstUrl = settings->m_strOemSvrlstUrl;
        request.launcher.haveSettings = true;
        request.launcher.tid = settings->m_TID;
        request.launcher.subPackageId = settings->m_SubPackageId;
    }
    request.canRepostStart = IsWindow(m_pMainDlg.load()) != FALSE;
    request.autoRepairCount = &app.autoRepairCount;
    // The dialog's controls and settings object belong to the UI thread: the save runs there, also when a
    // start is ever run from another thread.
    request.saveStartSetting = [this] {
        if (HWND dialog = m_pMainDlg.load())
            SendMessageW(dialog, kMsgSaveStartSetting, 0, 0);
    };
    request.showMessage = [this](int kind, const std::wstring& text, const std::wstring& caption, UINT style) {
        return ShowMessage(kind, text, caption, style, 1);
    };

    switch (RunGameStart(request)) {
    case GameStartResult::Started:
        // The background window ends the launcher or hides it in the tray.
        PostTo(m_pBackgroundWnd, kMsgQuit, 1, 1);
        break;
    case GameStartResult::RepairReposted:
        // With the installed list gone the next start fetches every client file again.
        PostTo(m_pMainDlg, WM_COMMAND, kCmdStartGame, 0);
        break;
    default:
        break;
    }
    return true;
}

void CUpdateMgr::OnErrorChoice(ErrorChoiceKind kind, int answer) {
    ErrorChoiceContext context;
    context.serverChosen = m_pSelectedServer != nullptr;
    if (m_pSelectedServer != nullptr)
        context.clientverno = m_pSelectedServer->clientverno;
    context.lastResultText = m_DLMgr.GetLastResultText();
    context.owner = m_pMainDlg;
    const ErrorChoiceDecision decision = DecideErrorChoice(kind, answer, context);
    if (decision.clearExpectedDigest)
        m_ExpectedVerFileMd5.clear();

    switch (decision.step) {
    case ErrorNextStep::Nothing:
        break;
    case ErrorNextStep::EndUpdate:
        m_UpdateKind = UpdateKind::Client;
        m_Phase = UpdatePhase::Done;
        m_PassMode = UpdatePass::Ordinary;
        break;
    case ErrorNextStep::QuitLauncher:
        PostTo(m_pProgressDlg, kMsgShowProgress, kSwHide, 0);
        PostTo(m_pBackgroundWnd, kMsgQuit, 0, 0);
        break;
    case ErrorNextStep::MinimiseAndQuit:
        PostTo(m_pBackgroundWnd, kMsgQuit, 1, 1);
        break;
    case ErrorNextStep::FinishClientUpdate:
        FinishClientUpdate(1, 1);
        break;
    case ErrorNextStep::FinishOemUpdate:
        FinishOemUpdate(1);
        break;
    case ErrorNextStep::AskCloseClientAgain:
        // The player closed the game: check again, and go on with the version list when that was waiting.
        if (AskCloseRunningClient() && m_AfterClientCheck == 2)
            PrepareVersionFileDownload();
        break;
    case ErrorNextStep::RepairServer:
        RepairSelectedServer(m_pSelectedServer, 1);
        break;
    }
}

void CUpdateMgr::Stop() {
    m_StopRequested = 1;
    GetHttpDownloadMgr().CancelAll();
    m_DLMgr.StopThread();
    if (m_PassMode == UpdatePass::Verification)
        m_PassMode = UpdatePass::Ordinary;
    StopLocalVerification();
    if (!IsRunning())
        return;
    if (m_stopWaiting.exchange(true))
        return;
    // Windows keep painting while the worker finishes its current step; it tests the stop flag.
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The owner's loop must still see it; later stops return at once.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            DispatchMessageW(&msg);
        }
        if (!IsRunning())
            break;
        // The worker signals the event as its last act. Joining it signals the event again, so a stage wait
        // further up this thread's stack sees the end as well.
        const DWORD result = MsgWaitForMultipleObjects(1, &m_hEvent, FALSE, INFINITE, QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + 1) {
            ThreadBase::Stop(INFINITE);
            break;
        }
    }
    m_stopWaiting = false;
}

void CUpdateMgr::Shutdown() {
    m_DLMgr.StopThread();
    m_FileFetches.Stop();
    m_StopRequested = 1;
    Stop(INFINITE);
}

void CUpdateMgr::ForgetWindow(HWND window) {
    for (std::atomic<HWND>* slot : {&m_pMainDlg, &m_pProgressDlg, &m_pBackgroundWnd}) {
        HWND expected = window;
        slot->compare_exchange_strong(expected, nullptr);
    }
}
