// The server list inside the update engine: the built-in list first, then the downloaded one or its backup.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/serverlist/ServerListData.h"
#include "core/serverlist/YpkContainer.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "platform/msg/Payload.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

namespace {

// Hands the parsed list with its text to the main dialog (0x4FB); `source` 0 built-in, 1 downloaded or backup.
void PostServerList(HWND window, std::unique_ptr<ParsedServerList> list, int source) {
    if (window != nullptr)
        platform::PostWithPayload(window, kMsgServerList, std::move(list), source);
}

} // namespace

std::unique_ptr<ParsedServerList> CUpdateMgr::ParseServerList(std::string text) {
    // One parse serves both: the window gets it whole (it builds its tree from it), the engine keeps copies of
    // the servers and texts it reads itself. A list that does not parse whole leaves the engine's as they were.
    auto parsed = ParseWholeServerList(std::move(text), &m_Config);
    if (!parsed->complete)
        return nullptr;
    const ServerListData& data = *parsed->data;
    m_Servers = data.m_ServerLists[0];
    m_TestServers = data.m_ServerLists[1];
    m_OfficialUpInfo = data.m_ListTexts[0];
    m_TestOfficialUpInfo = data.m_ListTexts[1];
    m_BadAddressServers = data.m_ListSummary;
    return parsed;
}

bool CUpdateMgr::LoadDefaultServerList() {
    const std::string& text = AttachedConfigText();
    auto parsed = text.empty() ? nullptr : ParseServerList(text);
    if (!parsed)
        return false;
    LogLine(L"默认服务器列表和相关网址加载成功");
    PostServerList(m_pMainDlg, std::move(parsed), 0);
    return true;
}

bool CUpdateMgr::LoadServerList(int useBackup) {
    const std::wstring path = m_DownloadTempDir + L"LoginServerList.xml";
    std::error_code error;
    if (useBackup != 0)
        CopyFileOver(m_ServerListBackupPath, path, error);
    if (!FileExists(path))
        return false;
    std::string text;
    std::unique_ptr<ParsedServerList> parsed;
    if (!LoadYpkFile(path, text, false) || text.empty() || !(parsed = ParseServerList(std::move(text)))) {
        DeleteFileIfExists(path); // a list that does not load is not kept
        return false;
    }
    if (useBackup == 0 && !CopyFileOver(path, m_ServerListBackupPath, error))
        LogLine(L"服务器列表备份失败: " + m_ServerListBackupPath);
    LogLine(L"登录器服务器列表加载成功");
    std::string raw;
    if (ReadWholeFile(path, raw, kListFileLimit) && raw.size() > 4 &&
        raw.find(Unmask(kMaskedServerListMarker)) != std::string::npos)
        ServerListMarked = 1;
    if (GetLauncherAppState().keepDownloadTemp.load() == 0)
        DeleteFileIfExists(path);
    PostServerList(m_pMainDlg, std::move(parsed), 1);
    return true;
}
