// The start of an update: folders, the built-in list, the first list download, and the launcher check.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/ModulePath.h"
#include "core/files/ProgramFolder.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/serverlist/YpkContainer.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/Shortcuts.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

#include <tinyxml.h>

namespace {

// The text of the first child of that name; null when the child is missing or empty.
const char* FirstChildText(TiXmlElement* parent, const char* name) {
    // The returned pointer belongs to the document and must not outlive it; ReadText copies the
    // text into its string.
    TiXmlElement* child = parent->FirstChildElement(name);
    return child != nullptr ? child->GetText() : nullptr;
}

// A child with text replaces the value; a missing or empty one keeps what the record held.
void ReadText(std::string& value, TiXmlElement* parent, const char* name) {
    if (const char* text = FirstChildText(parent, name))
        value = text;
}

// Reset runs only after a new text is stored. A missing or empty child leaves the list untouched.
void ReadUrlList(MultiUrlCfg& list, TiXmlElement* parent, const char* name) {
    if (const char* text = FirstChildText(parent, name)) {
        list.listText = text;
        list.Reset();
    }
}

// Reads a downloaded list document (plain or in its container) into a parsed document.
bool LoadXmlDocument(const std::wstring& path, TiXmlDocument& document) {
    std::string text;
    // An empty text counts as a failed load, so the parser only ever gets content.
    if (!FileExists(path) || !LoadYpkFile(path, text, false) || text.empty())
        return false;
    return ParseServerListText(document, text);
}

} // namespace

// Only a missing document or root element fails. Children are optional, and the record is not
// cleared first: a document holding just `ver` replaces the version and keeps the md5 and address
// lists read earlier.
bool ParseClientVersionInfo(ClientVersionInfo& info, TiXmlDocument* document) {
    TiXmlElement* root = document != nullptr ? document->RootElement() : nullptr;
    if (root == nullptr)
        return false;
    ReadText(info.ver, root, "ver");
    ReadText(info.md5, root, "md5");
    ReadUrlList(info.urls, root, "url");
    ReadUrlList(info.oemServerList, root, "OEMServerList");
    return true;
}

// Resets the state left by an earlier run, shows the progress dialog, starts the download manager
// and then requests the first document. Which document that is depends on the kind of client.
void CUpdateMgr::StartUpdate() {
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string listUrls = settings != nullptr ? settings->m_strOemSvrlstUrl : std::string();
    // The group name taken from the list address is part of the path, so each group has its own
    // backup file. The path ends in a file name, and the `true` below makes only the folders above
    // it.
    m_ServerListBackupPath = GetProgramFolder() + L"/data/SvrListBak/" + Gb18030ToWide(GetListGroupFromUrl(listUrls)) +
                             L"/LoginServerList.dat";
    CreateDirectories(m_ServerListBackupPath, true);
    m_ExtraFailed = 0;
    // With no server selected, GetUpdateInfoUrl passes on no client version and OnErrorChoice
    // reports that none is chosen.
    m_pSelectedServer = nullptr;
    m_ContinueAfterRepair = 0;
    LoadDefaultServerList();
    LogLine(L"");
    LogLine(L"========登录器启动更新开始=========");
    CreateShortcutsAndUninstallEntry(L"");
    PrepareDownloadTemp();
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
    // Kind, pass and phase are set before the download manager starts and the first request goes
    // out, so the work that follows finds them in place.
    m_UpdateKind = UpdateKind::Client;
    m_PassMode = UpdatePass::Ordinary;
    m_Phase = UpdatePhase::ListsAndLauncher;
    SetStageText(L"更新阶段:更新官方资料");
    SetStatusText(L"正在检查本地配置文件");
    SetFileText(L"");
    m_DLMgr.Start();
    // A sub-package client first needs ClientVersion.xml, which carries the launcher md5 and may
    // name the server list addresses. Other clients take those addresses straight from the
    // settings.
    if (IsSubPackageClient()) {
        m_ClientVersionUrls = MultiUrlCfg(settings != nullptr ? settings->m_ClientVersionUrl : std::string());
        DownloadClientVersion();
    } else {
        m_ServerListUrls = MultiUrlCfg(listUrls);
        DownloadLoginServerList();
    }
}

// True only when a launcher update is needed and DownloadLauncher returned true. False covers an
// unreadable list as well as a launcher that is already current, so it does not by itself mean an
// error.
bool CUpdateMgr::LoadLauncherInfo() {
    TiXmlDocument document;
    const bool read = LoadXmlDocument(m_DownloadTempDir + L"LoginServerList.xml", document) &&
                      ParseOrvanceInfo(m_OrvanceInfo, &document);
    LogLine(read ? L"登录器更新数据加载成功,检查登录器更新!" : L"登录器更新数据加载失败");
    if (read && CheckLauncherVersion())
        return DownloadLauncher();
    return false;
}

bool CUpdateMgr::LoadClientVersion() {
    TiXmlDocument document;
    const bool read = LoadXmlDocument(m_DownloadTempDir + L"ClientVersion.xml", document) &&
                      ParseClientVersionInfo(m_ClientVersion, &document);
    // StartUpdate does not set m_ServerListUrls for a sub-package client; the addresses in the
    // version document take effect here. Without them the present value stays.
    if (read && !m_ClientVersion.oemServerList.listText.empty())
        m_ServerListUrls = m_ClientVersion.oemServerList;
    // A file that could not be loaded or parsed is removed, so it cannot be taken for a good
    // download later.
    if (!read)
        DeleteFileIfExists(m_DownloadTempDir + L"ClientVersion.xml");
    LogLine(read ? L"登录器子包更新数据加载成功,检查登录器更新!" : L"登录器子包更新数据加载失败");
    return read;
}

// True means the launcher should be downloaded. The version text decides first; the running file
// is hashed only when both versions are equal.
bool CUpdateMgr::CheckLauncherVersion() {
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string current = settings != nullptr ? settings->m_strOrvanceVer : std::string();
    LogLine(L"版本: 老[" + Gb18030ToWide(current) + L"]/新[" + Gb18030ToWide(m_OrvanceInfo.ver) + L"]");
    // The texts are compared for inequality, not order: a running 1.5 against a published 1.4 also
    // counts as an update.
    if (current != m_OrvanceInfo.ver)
        return true;
    const std::string currentMd5 = GetFileMd5Hex(RunningLauncherPath());
    std::string published = m_OrvanceInfo.md5;
    // The version still comes from the launcher list; only the md5 is taken from the client
    // version document.
    if (IsSubPackageClient()) {
        LogLine(L"子包，使用ClientVersion中的md5判断是否需要更新");
        published = m_ClientVersion.md5;
    }
    LogLine(L"MD5: 老[" + Utf8ToWide(currentMd5) + L"]/新[" + Gb18030ToWide(published) + L"]");
    const bool same = SameMd5Text(currentMd5, published);
    if (!same && LauncherUrlChanged()) {
        LogLine(L"登录器更新地址改变，强制更新");
        return true;
    }
    if (same) {
        LogLine(L"登录器已经是最新版本");
        return false;
    }
    return true;
}

// Compares the launcher addresses in the attached configuration with those just downloaded. A
// configuration that is empty or cannot be parsed counts as unchanged.
bool CUpdateMgr::LauncherUrlChanged() {
    const std::string& builtIn = AttachedConfigText();
    if (builtIn.empty())
        return false;
    TiXmlDocument document;
    if (!ParseServerListText(document, builtIn))
        return false;
    // Parsed into a local record so that the downloaded m_OrvanceInfo stays intact for the
    // comparison.
    OrvanceInfo info;
    if (!ParseOrvanceInfo(info, &document))
        return false;
    // The whole list text is compared, so the same addresses in another order count as a change.
    return info.urls.listText != m_OrvanceInfo.urls.listText;
}
