/*
 * Sets the starting values of the server list settings and ties each member to its name in the XML
 * file. The constructor fills the members that need a non-empty start and then registers them all
 * with m_ClassInfo, which keeps their addresses. Loading and saving later go through those
 * addresses, so the description is usable only as long as this object lives. Chinese texts are
 * written as wide literals and converted to GB18030 before they are stored.
 */
#include "core/settings/GameServerList.h"

#include "core/text/TextConv.h"

namespace {

// The game's title as the game client shows it; also entry 71 of the text table.
constexpr const wchar_t* kGameTitle = L"霁垣";

} // namespace

// These values are what a save writes when nothing has been loaded or assigned. Members not listed
// start as empty strings or empty vectors.
GameServerList::GameServerList()
    : m_NeedIDNO("1"), m_UseWndRegister("0"), m_CloudGateList("0"), m_ChongzhiTip(WideToGb18030(L"元宝充值")),
      m_GuanwangTip(WideToGb18030(L"官方网站")), m_LuntanTip(WideToGb18030(L"网站论坛")),
      m_BangzhuTip(WideToGb18030(L"游戏帮助")), m_LeftNavUrlParam("WebBoxFixedWidth=200"),
      m_WindowTitle(WideToGb18030(kGameTitle)) {
    // The call names its class because virtual dispatch does not reach a derived override during
    // construction anyway.
    GameServerList::RegisterFields();
}

void GameServerList::RegisterFields() {
    CClassInfo& info = m_ClassInfo;
    // Loading compares the version and the class name with the file, so changing the 1 or the
    // second "GameServerList" makes existing files fail to load. The enum file reference stays
    // empty because the members are strings and string vectors, which need no enum names.
    info.SetClassTexts(1, WideToGb18030(L"服务器列表"), "GameServerList", "GameServerList", "", "");
    AddStandardGlobalEntries(true);
    // Groups are addressed by position: "ServerList" is 0 and "website" is 1. Adding another group
    // before them would shift the numbers used in the AddField calls below.
    info.AddGroup("ServerList", "");
    info.AddGroup("website", WideToGb18030(L"网站"));

    // The element type "string" and the address must agree, here a pointer to a vector of strings,
    // because the type code and element type choose which address alternative is used.
    info.AddField(0, FieldVector, "string", "m_ServerInfo", "", "", &m_ServerInfo);
    info.AddField(-1, FieldVector, "string", "m_JumpServerInfo", "", "", &m_JumpServerInfo);
    // Index 1 opens the "website" group, and the -1 of the following calls keeps them in it. A
    // field meant to come first in the group must take over the 1, and this one would then get -1.
    info.AddField(1, FieldString, "", "m_ServerList", "", "", &m_ServerList);
    info.AddField(-1, FieldString, "", "m_AreaID", "", "", &m_AreaID);
    info.AddField(-1, FieldString, "", "m_GroupID", "", "", &m_GroupID);
    info.AddField(-1, FieldString, "", "m_AgentID", "", "", &m_AgentID);
    info.AddField(-1, FieldString, "", "m_GroupResDir", "", "", &m_GroupResDir);
    info.AddField(-1, FieldString, "", "m_OEMResUrl", "", "", &m_OEMResUrl);
    info.AddField(-1, FieldString, "", "m_MiniClientUrl", "", "", &m_MiniClientUrl);
    info.AddField(-1, FieldString, "", "m_MiniClientUrl2", "", "", &m_MiniClientUrl2);
    info.AddField(-1, FieldString, "", "m_GameWebsite", "", "", &m_GameWebsite);
    info.AddField(-1, FieldString, "", "m_PayMoneyUrl", "", "", &m_PayMoneyUrl);
    info.AddField(-1, FieldString, "", "m_ContactUsUrl", "", "", &m_ContactUsUrl);
    info.AddField(-1, FieldString, "", "m_RegisterUrl", "", "", &m_RegisterUrl);
    info.AddField(-1, FieldString, "", "m_ChgePswdUrl", "", "", &m_ChgePswdUrl);
    info.AddField(-1, FieldString, "", "m_FindPswdUrl", "", "", &m_FindPswdUrl);
    info.AddField(-1, FieldString, "", "m_DownloadUrl", "", "", &m_DownloadUrl);
    info.AddField(-1, FieldString, "", "m_WndPayMoneyUrl", "", "", &m_WndPayMoneyUrl);
    info.AddField(-1, FieldString, "", "m_WndContactUsUrl", "", "", &m_WndContactUsUrl);
    info.AddField(-1, FieldString, "", "m_WndRegisterUrl", "", "", &m_WndRegisterUrl);
    info.AddField(-1, FieldString, "", "m_WndChgePswdUrl", "", "", &m_WndChgePswdUrl);
    info.AddField(-1, FieldString, "", "m_WndFindPswdUrl", "", "", &m_WndFindPswdUrl);
    info.AddField(-1, FieldString, "", "m_HelpUrl", "", "", &m_HelpUrl);
    // The empty default text does not clear the "1" set by the constructor, since default texts
    // are only recorded. A new starting value therefore belongs in the constructor.
    info.AddField(-1, FieldString, "", "m_NeedIDNO", "", "", &m_NeedIDNO);
    info.AddField(-1, FieldString, "", "m_UseWndRegister", "", "", &m_UseWndRegister);
    info.AddField(-1, FieldString, "", "m_CloudGateList", "", "", &m_CloudGateList);
    info.AddField(-1, FieldString, "", "m_UserResourceID", "", "", &m_UserResourceID);
    info.AddField(-1, FieldString, "", "m_BBSUrl", "", "", &m_BBSUrl);
    info.AddField(-1, FieldString, "", "m_ComplaintUrl", "", "", &m_ComplaintUrl);
    // This text repeats the constructor's value for the member; when the tip changes, both places
    // need the change to stay in step.
    info.AddField(-1, FieldString, "", "m_ChongzhiTip", WideToGb18030(L"元宝充值"), "", &m_ChongzhiTip);
    info.AddField(-1, FieldString, "", "m_GuanwangTip", WideToGb18030(L"官方网站"), "", &m_GuanwangTip);
    info.AddField(-1, FieldString, "", "m_LuntanTip", WideToGb18030(L"网站论坛"), "", &m_LuntanTip);
    info.AddField(-1, FieldString, "", "m_BangzhuTip", WideToGb18030(L"游戏帮助"), "", &m_BangzhuTip);
    // The sixth argument is the comment, written to the file as "desc"; it has no effect on the
    // value.
    info.AddField(-1, FieldString, "", "m_LeftNavUrl", "", WideToGb18030(L"快捷导航URL"), &m_LeftNavUrl);
    info.AddField(-1, FieldString, "", "m_LeftNavUrlParam", "WebBoxFixedWidth=200", "", &m_LeftNavUrlParam);
    info.AddField(-1, FieldString, "", "m_ShowRecent", "", "", &m_ShowRecent);
    info.AddField(-1, FieldString, "", "m_RecordUpDownloadUrl", "", "", &m_RecordUpDownloadUrl);
    info.AddField(-1, FieldString, "", "m_BindSubpackgeUrl", "", "", &m_BindSubpackgeUrl);
    info.AddField(-1, FieldString, "", "m_DataTrackUrl", "", "", &m_DataTrackUrl);
    info.AddField(-1, FieldString, "", "m_CrashTrackUrl", "", "", &m_CrashTrackUrl);
    info.AddField(-1, FieldString, "", "m_WeChatLoginUrl", "", "", &m_WeChatLoginUrl);
    info.AddField(-1, FieldString, "", "m_GameClientAPI", "", "", &m_GameClientAPI);
    info.AddField(-1, FieldString, "", "m_LoginUrl", "", "", &m_LoginUrl);
    info.AddField(-1, FieldString, "", "m_OemID", "", "", &m_OemID);
    info.AddField(-1, FieldString, "", "m_PromoterID", "", "", &m_PromoterID);
    info.AddField(-1, FieldString, "", "m_SubPackageId", "", "", &m_SubPackageId);
    // Registration order is file order, so this is the last element of the group. Its value comes
    // from kGameTitle through the constructor unless a file supplies another.
    info.AddField(-1, FieldString, "", "m_WindowTitle", "", "", &m_WindowTitle);
}
