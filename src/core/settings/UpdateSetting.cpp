/*
 * Fills the launcher settings with defaults, registers most of them for loading and saving, and
 * publishes one settings object to the whole process. The constructor gives the members their
 * start values and then registers their addresses with the class description, through which
 * LoadFile later overwrites them. SetUpdateSetting makes an object reachable and GetUpdateSetting
 * hands out the same pointer; neither creates nor deletes anything.
 */
#include "core/settings/UpdateSetting.h"

#include "core/text/TextConv.h"

#include <atomic>

namespace {

// Atomic so that a thread which gets the pointer also sees what was written to the object before
// it was stored. Changes made to the object after that are not covered.
std::atomic<CUpdateSetting*> g_updateSetting{nullptr};

// A large shopping site and a large search engine, the two sites the check's report names.
const char kDefaultCheckWebSites[] = "www.taobao.com;www.baidu.com";
// The operator's three download hosts of the web engine package.
const char kDefaultWebEnginePackUrls[] = "https://dl1.example.com/miniclient/node.dll.pz;"
                                         "https://dl2.example.com/miniclient/miniclient/node.dll.pz;"
                                         "https://dl3.example.com/miniclient/node.dll.pz";

} // namespace

CUpdateSetting* GetUpdateSetting() {
    return g_updateSetting.load();
}

// Swaps the pointer only; a settings object set earlier is not deleted, so its owner still has to
// free it.
void SetUpdateSetting(CUpdateSetting* settings) {
    g_updateSetting.store(settings);
}

// The flags and numbers have no initial value in the class, so a new one must be added here or it
// starts with an indeterminate value. Strings not listed start empty. The defaults are written a
// second time in RegisterFields; change both together.
CUpdateSetting::CUpdateSetting()
    : m_strOrvanceVer("1"), m_IsMiniClient(true), m_strGroupID("00001"), m_DnsTimeout(0), m_Timeout(0),
      m_CheckTrojan(true), m_AutoSelDirInstall(false), m_UseBakListFirst(false), m_strUpdateExe("Vudazezore.exe"),
      m_strProtectExe("RuVozivod.exe"), m_strGameExe("VKR.exe"), m_strShortCutName(WideToGb18030(L"登录器")),
      m_bMiniToNotifyIcon(false), m_MustRunFromLobby(false), m_WebEnginePackUrls(kDefaultWebEnginePackUrls),
      m_strCaption(WideToGb18030(L"自动更新")), m_CheckWebSites(kDefaultCheckWebSites) {
    // The base class with m_ClassInfo and all members exist by now, so their addresses can be
    // registered.
    CUpdateSetting::RegisterFields();
}

void CUpdateSetting::RegisterFields() {
    CClassInfo& info = m_ClassInfo;
    info.SetClassTexts(1, "", "UpdateSetting", "CUpdateSetting", "", "");
    AddStandardGlobalEntries(false);
    info.AddGroup("basic", "");
    info.AddGroup("oeminfo", "OEM");
    info.AddGroup("local", "");

    info.AddField(0, FieldString, "", "m_strOrvanceVer", "1", "", &m_strOrvanceVer);
    info.AddField(-1, FieldBool, "", "m_IsMiniClient", "true", "", &m_IsMiniClient);

    // Opens group 1, "oeminfo"; the fields below with -1 stay in it. A field inserted with another
    // group number would carry the ones after it along.
    info.AddField(1, FieldString, "", "m_strDownloadUrl", "", "", &m_strDownloadUrl);
    info.AddField(-1, FieldString, "", "m_strOemSvrlstUrl", "", "", &m_strOemSvrlstUrl);
    info.AddField(-1, FieldString, "", "m_strGroupID", "00001", "", &m_strGroupID);
    info.AddField(-1, FieldString, "", "m_BakList", "", "", &m_BakList);
    info.AddField(-1, FieldString, "", "m_ChangeHost", "", "", &m_ChangeHost);
    info.AddField(-1, FieldInt, "", "m_DnsTimeout", "0", "", &m_DnsTimeout);
    info.AddField(-1, FieldInt, "", "m_Timeout", "0", "", &m_Timeout);
    info.AddField(-1, FieldString, "", "m_FirstRunUrl", "", "", &m_FirstRunUrl);
    info.AddField(-1, FieldBool, "", "m_CheckTrojan", "true", "", &m_CheckTrojan);
    info.AddField(-1, FieldBool, "", "m_AutoSelDirInstall", "false", "", &m_AutoSelDirInstall);
    info.AddField(-1, FieldBool, "", "m_UseBakListFirst", "false", "", &m_UseBakListFirst);
    info.AddField(-1, FieldString, "", "m_VerifyUrl", "", "", &m_VerifyUrl);
    info.AddField(-1, FieldString, "", "m_Secretkey", "", "", &m_Secretkey);
    info.AddField(-1, FieldString, "", "m_strUpdateExe", "Vudazezore.exe", WideToGb18030(L"登录器文件名"),
                  &m_strUpdateExe);
    info.AddField(-1, FieldString, "", "m_strProtectExe", "RuVozivod.exe", WideToGb18030(L"保护程序"),
                  &m_strProtectExe);
    info.AddField(-1, FieldString, "", "m_strGameExe", "VKR.exe", WideToGb18030(L"客户端主程序文件名"), &m_strGameExe);
    // The default is converted to GB18030 just as in the constructor, because the member holds its
    // text in that encoding.
    info.AddField(-1, FieldString, "", "m_strShortCutName", WideToGb18030(L"登录器"), "", &m_strShortCutName);
    info.AddField(-1, FieldBool, "", "m_bMiniToNotifyIcon", "false", "", &m_bMiniToNotifyIcon);
    info.AddField(-1, FieldBool, "", "m_MustRunFromLobby", "false", "", &m_MustRunFromLobby);
    info.AddField(-1, FieldString, "", "m_TID", "", "", &m_TID);
    info.AddField(-1, FieldString, "", "m_SubPackageId", "", "", &m_SubPackageId);
    info.AddField(-1, FieldString, "", "m_ChildVer", "", "", &m_ChildVer);
    info.AddField(-1, FieldString, "", "m_ClientVersionUrl", "", "", &m_ClientVersionUrl);
    // Uses the same constant as the constructor, so the two defaults cannot drift apart.
    info.AddField(-1, FieldString, "", "m_WebEnginePackUrls", kDefaultWebEnginePackUrls, "", &m_WebEnginePackUrls);
    info.AddField(-1, FieldString, "", "m_WebEnginePackMd5", "", "", &m_WebEnginePackMd5);
}

// Converts on each call, so the result follows the current value of the member.
std::wstring CUpdateSetting::GetUpdateExeW() const {
    return Gb18030ToWide(m_strUpdateExe);
}

std::wstring CUpdateSetting::GetGameExeW() const {
    return Gb18030ToWide(m_strGameExe);
}
