#pragma once
// The launcher's own settings: download addresses with their mirror lists (';'-separated), the group id,
// time-outs, file names of the launcher and the game, the shortcut name, flags, the launcher password check and
// the sub-package ids. Loaded once at start-up from the settings document attached to the program and only read
// afterwards. Texts are GB18030.
#include "core/settings/XmlConvBase.h"

#include <string>

class CUpdateSetting final : public XmlConvBase {
public:
    CUpdateSetting();
    void RegisterFields() override;

    // The launcher's and the game's file names as wide text.
    std::wstring GetUpdateExeW() const;
    std::wstring GetGameExeW() const;

    // group "basic"
    std::string m_strOrvanceVer;
    bool m_IsMiniClient;
    // group "oeminfo"
    std::string m_strDownloadUrl;
    std::string m_strOemSvrlstUrl;
    std::string m_strGroupID;
    std::string m_BakList;
    std::string m_ChangeHost;
    int m_DnsTimeout;
    int m_Timeout;
    std::string m_FirstRunUrl;
    bool m_CheckTrojan;
    bool m_AutoSelDirInstall;
    bool m_UseBakListFirst;
    std::string m_VerifyUrl;
    std::string m_Secretkey;
    std::string m_strUpdateExe;
    std::string m_strProtectExe;
    std::string m_strGameExe;
    std::string m_strShortCutName;
    bool m_bMiniToNotifyIcon;
    bool m_MustRunFromLobby;
    std::string m_TID;
    std::string m_SubPackageId;
    std::string m_ChildVer;
    std::string m_ClientVersionUrl;
    // The installer's web engine package: its mirrors (';'-separated, tried in order) and the MD5 the downloaded
    // package must have (32 hex digits); without a digest no package is installed.
    std::string m_WebEnginePackUrls;
    std::string m_WebEnginePackMd5;

    // Not registered: no document sets them (the settings file keeps its published form).
    // Caption of the background windows and the tray tip.
    std::string m_strCaption;
    // The two public web sites whose round trips the game check measures (';'-separated host names).
    std::string m_CheckWebSites;
    // Base address ("https://host[:port]") of the operator's web API that says whether a game server was merged
    // into another one; empty: no lookup, every server starts as chosen.
    std::string m_MergedServerApi;
};

// The settings the application start-up created and loaded; null before that. The start-up owns the object.
CUpdateSetting* GetUpdateSetting();
void SetUpdateSetting(CUpdateSetting* settings);
