// The finishing steps of the client, agent-resource and Extra phases: install the phase's published list as the
// installed list, clear DownloadTemp, and open the next phase (client -> agent resources -> Extra -> game).
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/system/RunStageRec.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "platform/msg/MessageBox.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

#include <system_error>

namespace {

bool KeepDownloadTemp() {
    return GetLauncherAppState().keepDownloadTemp.load() != 0;
}

void RemoveDownloadTemp(const std::wstring& folder) {
    if (!folder.empty())
        CFilePathMgr::RemoveDirOrFile(folder, false, {});
}

// Installs a published list as the installed one through a temporary copy beside it, so a crash leaves the
// old or the new list. A failed copy leaves the installed list as it was.
void InstallListCopy(const std::wstring& published, const std::wstring& installed) {
    if (!FileExists(published) || installed.empty())
        return;
    std::error_code error;
    const std::wstring temp = installed + L".new";
    CreateDirectories(installed, true);
    if (!CopyFileOver(published, temp, error) || !RenameFile(temp, installed, error)) {
        DeleteFileIfExists(temp);
        LogLine(L"版本列表复制失败: " + installed);
    }
}

} // namespace

int CUpdateMgr::FinishClientUpdate(int goOn, int aborted) {
    const bool testClient = IsTestClientUpdate();
    if (aborted != 0)
        LogLine(testClient ? L"【注意】测试客户端更新中止!" : L"【注意】官方资料更新中止!");
    const UpdatePass passMode = m_PassMode.load();
    m_FilePhase.ResetCounts();
    m_UpdateKind = UpdateKind::Client;
    m_Phase = UpdatePhase::Done;
    m_PassMode = UpdatePass::Ordinary;
    SetStageText(testClient ? L"更新阶段:更新测试客户端" : L"更新阶段:更新官方资料");
    SetStatusText(testClient ? L"测试客户端更新完毕" : L"官方资料更新完毕");
    SetFileText(L"");
    if (aborted == 0) {
        const std::wstring published = m_DownloadTempDir + L"full.txt";
        if (!m_ExpectedVerFileMd5.empty() && FileExists(published) && FileMd5Hex(published) == m_ExpectedVerFileMd5)
            InstallListCopy(published, GetProgramFolder() + L"/vkr_ver.dat");
        if (!KeepDownloadTemp())
            RemoveDownloadTemp(m_DownloadTempDir);
    }
    if (!m_BadAddressServers.empty()) {
        ShowMessage(
            0, L"服务器列表中以下服的IP配错: \r\n--------------------------\r\n" + Gb18030ToWide(m_BadAddressServers),
            L"", MB_OK, 1);
        m_BadAddressServers.clear();
    }
    bool end = goOn == 0;
    if (!end && passMode == UpdatePass::Verification && m_pSelectedServer != nullptr && m_ContinueAfterRepair == 0)
        end = true;
    if (!end) {
        if (passMode == UpdatePass::Verification && m_pSelectedServer == nullptr) {
            // A repair without a server has nothing to go on with.
            if (m_ContinueAfterRepair != 0) {
                m_ContinueAfterRepair = 0;
                return 1;
            }
            end = true;
        } else {
            LogLine(L"========自动选择之前选择的服进行Extra资源更新=========");
            const std::string serverId = m_pSelectedServer != nullptr ? m_pSelectedServer->userresourceid : "";
            const bool agent = (!m_Config.userresourceid.empty() && m_Config.userresourceid != "0") ||
                               (!serverId.empty() && serverId != "0" && serverId != "-1");
            if (agent)
                StartAgentResourceUpdate();
            else if (m_pSelectedServer != nullptr)
                StartOemUpdate(*m_pSelectedServer);
            if (passMode != UpdatePass::Verification) {
                m_ContinueAfterRepair = 0;
                return 1;
            }
            if (m_ContinueAfterRepair != 0) {
                m_ContinueAfterRepair = 0;
                return 1;
            }
            end = true;
        }
    }
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwHide, 0);
    m_pSelectedServer = nullptr;
    m_ContinueAfterRepair = 0;
    return 1;
}

int CUpdateMgr::FinishAgentResourceUpdate() {
    LogLine(L"代理资源更新完成!");
    const std::wstring folder = AgentResourceDir();
    if (!folder.empty() && m_FilePhase.SkippedFiles() == 0)
        InstallListCopy(m_DownloadTempDir + L"agentresourcefilelist.txt", folder + L"agentresourcefilelist.txt");
    if (m_pSelectedServer != nullptr)
        StartOemUpdate(*m_pSelectedServer);
    return 1;
}

int CUpdateMgr::FinishOemUpdate(int aborted) {
    CQzRunStageRec::GetInstance().EndStage(5, aborted != 0 ? 2 : 1);
    if (aborted != 0)
        LogLine(L"【注意】OEM资料更新中止!");
    m_FilePhase.ResetCounts();
    m_UpdateKind = UpdateKind::Extra;
    m_Phase = UpdatePhase::Done;
    m_PassMode = UpdatePass::Ordinary;
    SetStageText(L"更新阶段:更新OEM资料");
    SetStatusText(L"OEM资料更新完毕");
    SetFileText(L"");
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwHide, 0);
    ResetProgress();
    if (aborted != 0 && !KeepDownloadTemp())
        RemoveDownloadTemp(m_DownloadTempDir);
    // After a failed Extra list or file the installed list stays as the per-file loop last wrote it: it names
    // only files that are in place, so the next update fetches exactly what is missing.
    if (!m_ExtraResDir.empty() && m_ExtraFailed == 0 && m_FilePhase.SkippedFiles() == 0)
        InstallListCopy(m_DownloadTempDir + L"filelist.txt", m_ExtraResDir + L"filelist.txt");
    if (aborted == 0 && !KeepDownloadTemp())
        RemoveDownloadTemp(m_DownloadTempDir);
    RunGame();
    return 1;
}
