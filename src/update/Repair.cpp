// Repair: forget what the launcher believes is installed for a server (the client list and the server's Extra
// list) and run the server's update again, which then brings in every published file.
#include "update/UpdateMgr.h"

#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/TextTable.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageBox.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

std::wstring CUpdateMgr::ExtraListPathOf(const std::string& serverId) {
    // An id that is no plain folder name gives an empty path, which RepairSelectedServer takes as
    // nothing to delete.
    if (!IsSafePathSegment(serverId))
        return {};
    return GetProgramFolder() + L"/Resource3D/Extra/" + Gb18030ToWide(serverId) + L"/filelist.txt";
}

void CUpdateMgr::OnRepairCommand(int list, int index) {
    const std::vector<LoginSvrInfo>* servers = list == 0 ? &m_Servers : list == 1 ? &m_TestServers : nullptr;
    if (servers == nullptr || index < 0 || static_cast<size_t>(index) >= servers->size()) {
        LogLine(L"选择的服不存在，请重新选择！");
        ShowMessage(0, L"选择的服不存在，请重新选择！", GetLangText(4), MB_OK, 1);
        return;
    }
    RepairSelectedServer(&(*servers)[static_cast<size_t>(index)], 0);
}

bool CUpdateMgr::RepairSelectedServer(const LoginSvrInfo* server, int continueFlag) {
    if (server == nullptr)
        return false;
    // The server is copied into the object so that m_pSelectedServer does not point into a server
    // list. A pointer to the copy itself needs no copying.
    if (server != &m_ServerCopy)
        m_ServerCopy = *server;
    const std::wstring extraList = ExtraListPathOf(m_ServerCopy.id);
    if (!extraList.empty())
        DeleteFileIfExists(extraList);
    m_RepairRequested = 1;
    m_pSelectedServer = &m_ServerCopy;
    // While a verification pass runs, no second one is started, yet the server choice and the
    // repair request made above stay set.
    if (m_PassMode == UpdatePass::Verification)
        return false;
    if (!AskCloseRunningClient())
        return false;
    return StartRepair(continueFlag);
}

bool CUpdateMgr::StartRepair(int continueFlag) {
    // FinishClientUpdate reads this flag: with a selected server, 0 ends the run after the client
    // phase, and another value lets it go on to the agent or Extra resources.
    m_ContinueAfterRepair = continueFlag;
    LogLine(L"========开始修复=========");
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
    m_UpdateKind = UpdateKind::Client;
    m_Phase = UpdatePhase::Repair;
    m_PassMode = UpdatePass::Verification;
    SetStageText(L"更新阶段:修复客户端");
    SetStatusText(L"正在校验本地文件");
    SetFileText(L"");
    PrepareDownloadTemp();
    m_FilePhase.Clear();
    // Has to happen before StartPreLaunchUpdate, so that the update starts without an installed
    // client list.
    DeleteFileIfExists(GetProgramFolder() + L"/vkr_ver.dat");
    StartPreLaunchUpdate(m_pSelectedServer);
    return true;
}
