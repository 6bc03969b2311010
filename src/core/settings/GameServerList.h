#pragma once
// "ServerList.xml" of the client's Resource3D/Setting folder: the chosen server's records and the web-site
// settings of the server list it came from, written for the game client. Texts are GB18030.
#include "core/settings/XmlConvBase.h"

#include <string>
#include <vector>

class GameServerList final : public XmlConvBase {
public:
    GameServerList();
    void RegisterFields() override;

    // group "ServerList": texts describing the chosen server and its jump servers, one per record
    std::vector<std::string> m_ServerInfo;
    std::vector<std::string> m_JumpServerInfo;
    // group "website"
    std::string m_ServerList;
    std::string m_AreaID;
    std::string m_GroupID;
    std::string m_AgentID;
    std::string m_GroupResDir;
    std::string m_OEMResUrl;
    std::string m_MiniClientUrl;
    std::string m_MiniClientUrl2;
    std::string m_GameWebsite;
    std::string m_PayMoneyUrl;
    std::string m_ContactUsUrl;
    std::string m_RegisterUrl;
    std::string m_ChgePswdUrl;
    std::string m_FindPswdUrl;
    std::string m_DownloadUrl;
    std::string m_WndPayMoneyUrl;
    std::string m_WndContactUsUrl;
    std::string m_WndRegisterUrl;
    std::string m_WndChgePswdUrl;
    std::string m_WndFindPswdUrl;
    std::string m_HelpUrl;
    std::string m_NeedIDNO;
    std::string m_UseWndRegister;
    std::string m_CloudGateList;
    std::string m_UserResourceID;
    std::string m_BBSUrl;
    std::string m_ComplaintUrl;
    std::string m_ChongzhiTip;
    std::string m_GuanwangTip;
    std::string m_LuntanTip;
    std::string m_BangzhuTip;
    std::string m_LeftNavUrl;
    std::string m_LeftNavUrlParam;
    std::string m_ShowRecent;
    std::string m_RecordUpDownloadUrl;
    std::string m_BindSubpackgeUrl;
    std::string m_DataTrackUrl;
    std::string m_CrashTrackUrl;
    std::string m_WeChatLoginUrl;
    std::string m_GameClientAPI;
    std::string m_LoginUrl;
    std::string m_OemID;
    std::string m_PromoterID;
    std::string m_SubPackageId;
    std::string m_WindowTitle;
};
