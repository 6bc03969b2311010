// The start of the content phases: the update information and the client version check, the list downloads
// and the operations that open the client, agent-resource and Extra phases.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "platform/msg/MessageBox.h"
#include "update/ErrorChoices.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// True when a running process executes the file at `path` (the stand-in for a file that cannot be opened
// without sharing). A folder can never be opened as the executable, so it counts as in use.
bool ExecutableInUse(const std::wstring& path) {
    std::error_code error;
    const std::filesystem::path file(WideToUtf8(path));
    if (std::filesystem::is_directory(file, error))
        return true;
    // The links under /proc name the resolved file, so the wanted path is resolved as well; a
    // symbolic link or ".." in it would otherwise never compare equal.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(file, error);
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    bool inUse = false;
    while (dirent* item = readdir(proc)) {
        // Only the entries named by a number are processes.
        if (item->d_name[0] < '0' || item->d_name[0] > '9')
            continue;
        const std::string link = std::string("/proc/") + item->d_name + "/exe";
        char target[4096];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
        // The link cannot be read for a process that has just ended or that this user may not
        // inspect; such a process is passed over.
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

} // namespace

// An update is needed when the installed list differs from the digest named here; otherwise the
// client phase finishes at once. A missing or unreadable file is downloaded again while addresses
// remain, and fails the stage after that.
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
            // Set before the check: if the player has to be asked, the function returns with the
            // value still 2, otherwise PrepareVersionFileDownload sets it back to 0.
            m_AfterClientCheck = 2;
            if (AskCloseRunningClient())
                PrepareVersionFileDownload();
            return;
        }
        FinishClientUpdate(1, 0);
        return;
    }
    if (m_UpdateInfoUrls.IsExhausted()) {
        // OnContentStageFailed reads this result to word its message, so it must be stored before
        // the failure is posted.
        m_DLMgr.m_lastResult.exchange(kDlParseFailed);
        PostStageResult(0, UpdateStage::UpdateInfo);
    } else {
        DownloadUpdateInfo();
    }
}

// Returns whether an update is needed: true when vkr_ver.dat is missing or its digest differs. The
// digest is kept because the downloaded full.txt is checked against it later.
bool CUpdateMgr::ReadLocalVersion(const std::string& md5) {
    m_ExpectedVerFileMd5 = md5;
    StrToUpper(m_ExpectedVerFileMd5);
    const std::wstring installed = GetProgramFolder() + L"/vkr_ver.dat";
    if (!FileExists(installed))
        return true;
    return FileMd5Hex(installed) != m_ExpectedVerFileMd5;
}

// True lets the caller go on at once. False means that the question was put to the player, and the
// caller must not start the download itself.
bool CUpdateMgr::AskCloseRunningClient() {
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string exe = settings != nullptr ? settings->m_strGameExe : std::string();
    // With no game program set, this is the program folder itself, which ExecutableInUse counts as
    // in use, so the player is asked.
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

// The stage given to each list download is the one OnContentStageSucceeded and
// OnContentStageFailed switch on, so it must match the list being fetched.
bool CUpdateMgr::DownloadUpdateInfo() {
    return DownloadListFile(m_UpdateInfoUrls, L"UpdateInfo.XML", UpdateStage::UpdateInfo,
                            IsTestClientUpdate() ? L"正在下载测试客户端更新信息文件" : L"正在下载官方资料更新信息文件");
}

bool CUpdateMgr::DownloadVersionFile() {
    return DownloadListFile(m_VersionListUrls, L"full.txt", UpdateStage::VersionList,
                            IsTestClientUpdate() ? L"正在下载测试版本文件" : L"正在下载官方资料版本文件");
}

// The names mislead: this fetches the agent-resource list, while DownloadAgentVersionFile fetches
// the Extra list.
bool CUpdateMgr::DownloadCustomVersionFile() {
    return DownloadListFile(m_AgentListUrls, L"agentresourcefilelist.txt", UpdateStage::AgentList,
                            L"正在下载自定义版本文件");
}

bool CUpdateMgr::DownloadAgentVersionFile() {
    return DownloadListFile(m_ExtraListUrls, L"filelist.txt", UpdateStage::ExtraList, L"正在下载代理资料版本文件");
}

bool CUpdateMgr::PrepareVersionFileDownload() {
    m_AfterClientCheck = 0;
    m_UpdateKind = UpdateKind::Client;
    m_Phase = UpdatePhase::VersionList;
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
    // The mirror list is built only here. A retry calls DownloadVersionFile alone and so keeps its
    // place among the mirrors instead of starting over.
    m_VersionListUrls = MultiUrlCfg(BuildVersionFileUrls());
    return DownloadVersionFile();
}

bool CUpdateMgr::StartAgentResourceUpdate() {
    LogLine(L"========开始更新AgentResource资料=========");
    SetStageText(L"更新阶段:更新AgentResource资料");
    SetStatusText(L"更新AgentResource资料");
    SetFileText(L"");
    m_UpdateKind = UpdateKind::AgentResources;
    m_Phase = UpdatePhase::VersionList;
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
    m_AgentListUrls = MultiUrlCfg(BuildAgentResourceListUrls());
    return DownloadCustomVersionFile();
}

// With `post` true this only sends a message to the main dialog, so the verification thread can
// ask for the continuation without running it. The rest joins that thread and so must never run on
// it, since a thread cannot join itself.
void CUpdateMgr::ContinueExtraUpdate(bool post) {
    if (post) {
        PostTo(m_pMainDlg, kMsgExtraUpdate, 0, 0);
        return;
    }
    // The verification thread posted this continuation as its last step; it has ended or is about to.
    if (m_VerifyThread.joinable())
        m_VerifyThread.join();
    m_UpdateKind = UpdateKind::Extra;
    m_Phase = UpdatePhase::VersionList;
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
    m_ExtraListUrls = MultiUrlCfg(BuildExtraResourceListUrls());
    DownloadAgentVersionFile();
}
