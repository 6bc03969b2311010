// The server list inside the update engine: the built-in list first, then the downloaded one or its backup.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/serverlist/YpkContainer.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "platform/msg/Payload.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

#include <tinyxml.h>

namespace {

// Hands the list text to the main dialog (0x4FB); `source` 0 built-in, 1 downloaded or backup.
void PostServerList(HWND window, std::string text, int source) {
    if (window != nullptr)
        platform::PostWithPayload(window, kMsgServerList, std::make_unique<std::string>(std::move(text)), source);
}

} // namespace

bool CUpdateMgr::ParseServerList(const std::string& text) {
    TiXmlDocument document;
    if (!ParseServerListText(document, text))
        return false;
    return ParseServerListXml(&document, m_Config, m_GroupRoot, m_GroupList, m_OfficialUpInfo, m_TestOfficialUpInfo,
                              m_Servers, m_TestServers, m_BadAddressServers);
}

bool CUpdateMgr::LoadDefaultServerList() {
    const std::string& text = AttachedConfigText();
    if (text.empty() || !ParseServerList(text))
        return false;
    LogLine(L"默认服务器列表和相关网址加载成功");
    PostServerList(m_pMainDlg, std::string(text), 0);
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
    if (!LoadYpkFile(path, text, false) || text.empty() || !ParseServerList(text))
        return false;
    if (useBackup == 0 && !CopyFileOver(path, m_ServerListBackupPath, error))
        LogLine(L"服务器列表备份失败: " + m_ServerListBackupPath);
    LogLine(L"登录器服务器列表加载成功");
    std::string raw;
    if (ReadWholeFile(path, raw) && raw.size() > 4 && raw.find(Unmask(kMaskedServerListMarker)) != std::string::npos)
        ServerListMarked = 1;
    if (GetLauncherAppState().keepDownloadTemp.load() == 0)
        DeleteFileIfExists(path);
    PostServerList(m_pMainDlg, std::move(text), 1);
    return true;
}
