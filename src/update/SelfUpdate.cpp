// The launcher's self-update inside the engine: download, MD5 check and the start of the hand-over.
#include "update/UpdateMgr.h"

#include "core/files/PathUtil.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/Shortcuts.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "platform/msg/MessageBox.h"
#include "update/DownloadBounds.h"
#include "update/LauncherAppState.h"
#include "update/RequestToken.h"
#include "update/SelfUpdateHandOver.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

#include <unistd.h>

std::wstring CUpdateMgr::LauncherFileName() const {
    const CUpdateSetting* settings = GetUpdateSetting();
    if (settings == nullptr || settings->m_strUpdateExe.empty())
        return L"Vudazezore.exe";
    return settings->GetUpdateExeW();
}

// One rule for both the download and the stage handlers, so they never look at different lists.
MultiUrlCfg& CUpdateMgr::LauncherUrls() {
    return IsSubPackageClient() ? m_ClientVersion.urls : m_OrvanceInfo.urls;
}

std::string CUpdateMgr::ExpectedLauncherMd5() const {
    return IsSubPackageClient() ? m_ClientVersion.md5 : m_OrvanceInfo.md5;
}

bool CUpdateMgr::DownloadLauncher() {
    LogLine(L"登录器需要更新!");
    PrepareDownloadTemp();
    const std::wstring target = m_DownloadTempDir + LauncherFileName();
    DeleteFileIfExists(target);
    MultiUrlCfg& urls = LauncherUrls();
    std::string url = urls.Next();
    if (url.empty()) {
        FailStageOutOfAddresses(urls, UpdateStage::Launcher);
        return false;
    }
    NormalizeUrl(url, "");
    SetStatusText(L"正在下载新版本的登录器");
    SetFileText(target);
    AppendTickParam(url);
    DecorateDownloadUrl(url);
    StartDownload(url, LauncherFileName(), L"", "", DownloadBound(DownloadKind::Launcher));
    return true;
}

bool CUpdateMgr::ReplaceLauncher(bool handOver) {
    const std::wstring newExecutable = m_DownloadTempDir + LauncherFileName();
    if (!handOver) {
        // Only a file with the published digest is ever run, whatever the address it came from: a changed
        // launcher address forces the replacement, but never one by a file that fails this check.
        const bool addressChanged = LauncherUrlChanged();
        const std::string actual = GetFileMd5Hex(newExecutable);
        const std::string expected = ExpectedLauncherMd5();
        if (expected.empty() || !SameMd5Text(actual, expected)) {
            LogLine(L"下载的登录器MD5不匹配!");
            LogLine(L"MD5: 下载[" + Utf8ToWide(actual) + L"]/发布[" + Gb18030ToWide(expected) + L"]");
            if (addressChanged)
                LogLine(L"登录器更新地址改变，但下载的登录器MD5不匹配，不替换");
            // A file that failed its check is of no use: the next mirror downloads it again.
            DeleteFileIfExists(newExecutable);
            return false;
        }
        if (addressChanged)
            LogLine(L"登录器更新地址改变，强制替换");
        // Downloads land without execute permission; the checked file gets it before it is started.
        if (!MakeExecutable(newExecutable))
            LogLine(L"新版登录器无法设为可执行: " + newExecutable);
        if (m_handOverThread.joinable())
            return true;
        m_handOverThread = std::thread(&CUpdateMgr::ReplaceLauncherThread, this);
        return true;
    }
    m_DLMgr.StopThread();
    LogLine(L"替换登录器,执行新版本");
    const std::wstring launcherPath = RunningLauncherPath();
    if (!IsSameShortcutName(launcherPath, newExecutable))
        DeleteDesktopShortcutsTo(launcherPath);
    if (StartNewLauncherReplace(launcherPath, newExecutable, LauncherFileName()) == 0) {
        // This launcher stays, so the player is never left without one: the update goes on with it as after a
        // launcher download that failed for good.
        LogLine(L"新版登录器无法启动, 继续使用当前登录器");
        MessageBox(m_pMainDlg.load(), L"新版登录器无法启动, 继续使用当前登录器。\r\n" + newExecutable, MessageCaption(),
                   MB_OK);
        GetLauncherAppState().skipSelfUpdate = 1;
        m_DLMgr.Start();
        PostStageResult(1, UpdateStage::ServerList);
        return false;
    }
    LauncherAppState& app = GetLauncherAppState();
    if (app.closeInstanceMutex)
        app.closeInstanceMutex();
    FlushLog();
    if (app.exitProcess)
        app.exitProcess(-1);
    else
        _exit(255);
    return true;
}

void CUpdateMgr::ReplaceLauncherThread() {
    ReplaceLauncher(true);
}
