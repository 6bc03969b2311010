// The engine object and its stage machine: the launcher and server-list stages here, the content stages in
// ContentUpdate.cpp.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "net/HttpClientOptions.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

#include <algorithm>
#include <exception>
#include <fmt/format.h>
#include <fmt/xchar.h>

// LoadServerList sets this to 1 when the raw list file holds the marker text; it does not set it
// back when a later file lacks it.
std::atomic<int> ServerListMarked{0};

// Folds only ASCII letters, independent of the locale. Neither length 32 nor hex digits are
// checked, and two empty texts compare equal, so a caller that needs a real MD5 has to test for
// that itself.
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

bool IsUpperMd5Text(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

CUpdateMgr::CUpdateMgr() : m_InstallRoot(GetProgramFolder()) {}

CUpdateMgr::~CUpdateMgr() {
    // The stop flag is raised before the waits below, so that work which checks it can end early.
    m_StopRequested = 1;
    StopLocalVerification();
    // The worker runs this object's Run: it must end before the derived part goes.
    Stop(INFINITE);
    m_DLMgr.StopThread();
    m_FileFetches.Stop();
    // Destroying a std::thread that is still joinable ends the process, so the hand-over thread is
    // waited for here.
    if (m_handOverThread.joinable())
        m_handOverThread.join();
}

std::wstring CUpdateMgr::MessageCaption() {
    return GetLangText(4);
}

bool CUpdateMgr::PostTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window != nullptr && PostMessageW(window, message, wParam, lParam);
}

// The stage goes in the high word and success in the low one: ServerList (2) with ok 1 is sent as
// 0x20001. False means the message was not posted, for instance because there is no main dialog.
bool CUpdateMgr::PostStageResult(int ok, UpdateStage stage, LPARAM lParam) {
    return PostTo(m_pMainDlg, kMsgStageResult, PackStageResult(stage, ok), lParam);
}

void CUpdateMgr::FailStageWithoutTransfer(UpdateStage stage, DownloadCode resultCode) {
    // The code is stored before the message is posted, because OnStageFailed reads m_lastResult
    // for its text. File stages also keep it in m_WalkFailure.
    m_DLMgr.m_lastResult.exchange(resultCode);
    if (IsFileStage(stage))
        m_WalkFailure.store(resultCode);
    PostStageResult(0, stage);
}

void CUpdateMgr::FailStageOutOfAddresses(const MultiUrlCfg& urls, UpdateStage stage) {
    // The entry is taken by value, so trimming does not alter the configured addresses. A list of
    // blank entries counts as naming no address. If at least one is named, the last result stays
    // as it is, so the message can still show why the latest transfer failed.
    const bool namedAddress = std::any_of(urls.entries.begin(), urls.entries.end(), [](std::string entry) {
        StrTrim(entry, " \t\r\n");
        return !entry.empty();
    });
    if (!namedAddress)
        m_DLMgr.m_lastResult.exchange(kDlNoDownloadUrl);
    PostStageResult(0, stage);
}

// Makes sure a failed stage has a failure code to show. A code that is not a failure is logged,
// and kDlNoResult replaces it both in the return value and in m_lastResult.
int CUpdateMgr::StageFailureCode(UpdateStage stage, int code) {
    if (IsDownloadFailure(code))
        return code;
    LogLine(fmt::format(L"更新阶段 {} 失败, 但没有失败原因(结果码 {})", static_cast<int>(stage), code));
    m_DLMgr.m_lastResult.exchange(kDlNoResult);
    return kDlNoResult;
}

// The same clientverno rule as in GetUpdateInfoUrl: "" and "0" mean the ordinary client. No
// selected server also counts as ordinary.
bool CUpdateMgr::IsTestClientUpdate() const {
    return m_pSelectedServer != nullptr && !m_pSelectedServer->clientverno.empty() &&
           m_pSelectedServer->clientverno != "0";
}

bool CUpdateMgr::EnsureExtraGroupFolder() {
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string group = settings != nullptr ? settings->m_strGroupID : std::string();
    // Both names become folder levels under Extra, so each must be one plain segment before the
    // path is built.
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
        // Clearing the member keeps the folder of an earlier area from being used for a refused
        // one. Past this check it is set even when creating the folder fails, so the return value
        // has to be looked at.
        m_ExtraResDir.clear();
        return false;
    }
    std::wstring folder = GetProgramFolder() + L"/Resource3D/" + L"/Extra/" + Gb18030ToWide(resource) + L"/";
    GetFullPath(folder, L"");
    m_ExtraResDir = folder;
    return CreateDirectories(folder, false);
}

// Reached when the launcher download failed (true) or when the downloaded launcher was not put in
// place (false). While LauncherUrls has addresses left, another download is started and its stage
// result leads back here. Once they run out, the update goes on with the server list that was
// downloaded before the launcher.
void CUpdateMgr::ContinueAfterLauncherAttempt(bool failedDownload) {
    if (!LauncherUrls().IsExhausted()) {
        LogLine(L"使用备用地址更新登录器,继续更新!");
        DownloadLauncher();
        return;
    }
    if (failedDownload) {
        LogLine(L"下载新版登录器失败,尝试继续更新流程");
        // With this set, a later ServerList success loads the list directly instead of calling
        // LoadLauncherInfo and trying the launcher again.
        GetLauncherAppState().skipSelfUpdate = 1;
        // RouteFinishedDownload recognises "LoginServerList.xml" only in this phase, and the list
        // may have to be downloaded again if loading it fails below.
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
    // LoadServerList has already deleted a file that did not parse, so the next attempt does not
    // meet it again.
    FailStageWithoutTransfer(UpdateStage::ServerList, kDlParseFailed);
    return false;
}

// The stages here form a chain: ClientVersion starts the server-list download, and ServerList
// either hands over to the launcher step or loads the list at once. Launcher loads the list
// through ContinueAfterLauncherAttempt when the launcher was not replaced.
void CUpdateMgr::OnStageSucceeded(UpdateStage stage, LPARAM detail) {
    switch (stage) {
    case UpdateStage::Launcher:
        if (!ReplaceLauncher(false))
            ContinueAfterLauncherAttempt(false);
        break;
    case UpdateStage::ServerList:
        // When LoadLauncherInfo returns true the list is not loaded here; that is left to the
        // launcher stage. The skip flag is tested first, so LoadLauncherInfo is not called when it
        // is set.
        if (GetLauncherAppState().skipSelfUpdate.load() != 0 || !LoadLauncherInfo()) {
            LogLine(L"跳过更新自己,继续更新!");
            LoadDownloadedListOrFail();
        }
        break;
    case UpdateStage::ClientVersion:
        if (LoadClientVersion())
            DownloadLoginServerList();
        else
            FailStageWithoutTransfer(UpdateStage::ClientVersion, kDlParseFailed);
        break;
    default:
        OnContentStageSucceeded(stage, detail);
        break;
    }
}

void CUpdateMgr::OnStageFailed(UpdateStage stage, LPARAM detail) {
    // Read where a box shows it; the content stages take theirs themselves (a file's failure comes with its fetch).
    const auto result = [this, stage] { return DownloadResultText(StageFailureCode(stage, m_DLMgr.m_lastResult.load())); };
    switch (stage) {
    case UpdateStage::Launcher:
        ContinueAfterLauncherAttempt(true);
        break;
    case UpdateStage::ServerList:
        if (m_ServerListUrls.IsExhausted()) {
            // LoadServerList(1) ignores a failed copy and reads whatever lies at the temporary
            // path, so the backup is checked for first. The backup is a last resort, used after
            // the addresses have run out.
            if (FileExists(m_ServerListBackupPath) && LoadServerList(1)) {
                ShowMessage(0, L"区服列表下载失败，使用备份列表!", MessageCaption(), MB_OK, 1);
            } else {
                ShowMessage(0, L"服务器列表下载遇到错误! 请稍后再试或者反馈客服!\r\n错误信息: " + result(),
                            MessageCaption(), MB_OK, 1);
            }
        } else {
            LogLine(L"使用备用地址下载区服列表,继续更新!");
            DownloadLoginServerList();
        }
        break;
    case UpdateStage::ClientVersion:
        if (m_ClientVersionUrls.IsExhausted()) {
            // Read once and used for both texts, so a missing failure code is logged only once.
            const std::wstring reason = result();
            SetStatusText(L"客户端子包版本信息文件下载遇到错误, Error:" + reason);
            ShowMessage(1, L"客户端子包版本信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:" + reason, MessageCaption(),
                        MB_OKCANCEL, 1);
        } else {
            SetStatusText(L"使用备用地址下载客户端子包版本信息文件,继续更新!");
            DownloadClientVersion();
        }
        break;
    default:
        // The detail is passed on because a file stage's message carries the number of its fetch,
        // which the stages above do not use.
        OnContentStageFailed(stage, detail);
        break;
    }
}
