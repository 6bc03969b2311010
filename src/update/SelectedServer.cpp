/*
 * Gathers the chosen server and the list's options into one settings object and writes it as the
 * XML file the game reads. FillGameServerList copies the plain values first and then lays promoter
 * text, sub-package parameters, an address override and the server's own resource id over them, so
 * the order of its steps matters. SaveSelectedServer has the object write the file, then reads it
 * back, converts it to UTF-8 and, for a marked list, enciphers it, each step rewriting the same
 * path.
 */
#include "update/SelectedServer.h"

#include "core/files/FileUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextCipher.h"
#include "core/text/TextConv.h"

#include <charconv>
#include <cstdlib>
#include <vector>

namespace {

// Drops the blank character only; tabs and line breaks stay.
std::string RemoveSpaces(std::string text) {
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// Splits at every separator; a trailing separator gives no extra part, adjacent ones give an empty part.
std::vector<std::string> SplitKeepingEmpty(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // "a;;b;" gives "a", "" and "b": after the last separator start equals the size and the loop
    // ends. An empty text gives no parts.
    while (start < text.size()) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A port the game can connect to: decimal digits only, 1 to 65535.
bool IsPortNumber(const std::string& text) {
    unsigned value = 0;
    // from_chars reports failure without throwing: "80x" fails because end stops at the 'x',
    // "99999999999" because error tells of the overflow, and "0" and "70000" fail the range test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= 1 &&
           value <= 65535 && text.find_first_not_of("0123456789") == std::string::npos;
}

void AppendPromoter(std::string& url, const std::string& promoter) {
    if (url.size() >= 5 && url.find("&tid=") != std::string::npos)
        url += promoter;
}

// The encoding name is changed in the XML declaration only: the same letters inside a value stay as they are.
void DeclareUtf8(std::string& xml) {
    // Texts shorter than five characters are fine here, as compare clips the length. A declaration
    // that does not start at the very first byte is not recognized.
    if (xml.compare(0, 5, "<?xml") != 0)
        return;
    const size_t end = xml.find("?>");
    if (end == std::string::npos)
        return;
    // The end position refers to the unchanged xml, so the replace below swaps exactly this span
    // even though the new declaration is shorter.
    std::string declaration = xml.substr(0, end);
    size_t at = 0;
    while ((at = declaration.find("GB2312", at)) != std::string::npos) {
        declaration.replace(at, 6, "UTF-8");
        // Steps over the five letters just inserted before the search goes on.
        at += 5;
    }
    xml.replace(0, end, declaration);
}

} // namespace

void FillGameServerList(GameServerList& out, const LauncherConfig& config, const LoginSvrInfo& server,
                        const std::string& oemSvrlstUrl, const std::string& groupResDir,
                        const SelectedServerContext& context) {
    // Each address gives one "name|host|port|area id" record. Records are added to what the lists
    // already hold, so a reused object would keep those of an earlier server.
    for (const SvrAddrPair& addr : server.addrs)
        out.m_ServerInfo.push_back(server.clientname + "|" + addr.host + "|" + addr.port + "|" + server.realareaid);
    for (const JumpSvrInfo& jump : server.jumps)
        for (const SvrAddrPair& addr : jump.addrs)
            out.m_JumpServerInfo.push_back(jump.jumpname + "|" + addr.host + "|" + addr.port + "|" + jump.jumpareaid);

    out.m_AreaID = server.id;
    out.m_GroupID = config.groupid;
    out.m_AgentID = config.agentid;
    out.m_GroupResDir = groupResDir;
    out.m_ServerList = oemSvrlstUrl;
    out.m_OEMResUrl = config.updateserver;
    out.m_MiniClientUrl = config.miniclient;
    out.m_MiniClientUrl2 = config.miniclient2;
    out.m_GameWebsite = config.mainurl;
    out.m_PayMoneyUrl = config.paymoney;
    out.m_ContactUsUrl = config.contactus;
    out.m_RegisterUrl = config.register_;
    out.m_ChgePswdUrl = config.changepasswd;
    out.m_FindPswdUrl = config.findpasswd;
    out.m_DownloadUrl = config.downloadurl;
    out.m_WndPayMoneyUrl = config.wndpaymoney;
    out.m_WndContactUsUrl = config.wndcontactus;
    out.m_WndRegisterUrl = config.wndregister;
    out.m_WndChgePswdUrl = config.wndchangepasswd;
    out.m_WndFindPswdUrl = config.wndfindpasswd;
    out.m_HelpUrl = config.helpurl;
    out.m_UseWndRegister = config.usewndregister;
    out.m_CloudGateList = config.cloudgatelist;
    // This is the default; the last step of the function replaces it when the server brings its
    // own id.
    out.m_UserResourceID = config.userresourceid;
    out.m_BBSUrl = config.bbsurl;
    out.m_ComplaintUrl = config.complainturl;
    out.m_ChongzhiTip = config.chongzhitip;
    out.m_GuanwangTip = config.guanwangtip;
    out.m_LuntanTip = config.luntantip;
    out.m_BangzhuTip = config.bangzhutip;
    out.m_LeftNavUrl = config.leftnavurl;
    out.m_LeftNavUrlParam = config.leftnavurlparam;
    out.m_ShowRecent = config.showrecent;
    out.m_RecordUpDownloadUrl = config.recordupdownloadurl;
    out.m_BindSubpackgeUrl = config.bindsubpackgeurl;
    out.m_DataTrackUrl = config.datatrackurl;
    out.m_CrashTrackUrl = config.crashstackurl;
    out.m_WeChatLoginUrl = config.wechaturl;
    out.m_GameClientAPI = config.gameclientapi;
    out.m_LoginUrl = config.lognurl;
    out.m_OemID = config.oemid;

    // This has to come before the sub-package block: the suffix added there contains "&tid="
    // itself and would make addresses qualify that did not carry it in the configuration.
    AppendPromoter(out.m_RegisterUrl, context.promoterText);
    AppendPromoter(out.m_WndRegisterUrl, context.promoterText);

    // atoi gives 0 for empty or non-numeric text, so one of the two ids must start with a positive
    // number.
    const bool subPackage = context.haveSettings &&
                            (std::atoi(context.tid.c_str()) > 0 || std::atoi(context.subPackageId.c_str()) > 0);
    if (subPackage) {
        out.m_PromoterID = context.tid;
        out.m_SubPackageId = context.subPackageId;
        // With tid "12" and no sub-package id the suffix is "&tid=12&subpackageid=0".
        const std::string suffix =
            "&tid=" + context.tid + "&subpackageid=" + (context.subPackageId.empty() ? "0" : context.subPackageId);
        out.m_RegisterUrl += suffix;
        std::string joined;
        // This field is a ';' list, so the suffix goes on each address: "a;b" becomes
        // "a<suffix>;b<suffix>". Appending it once would reach the last address alone.
        for (const std::string& part : SplitKeepingEmpty(RemoveSpaces(out.m_WndRegisterUrl), ';'))
            joined += part + suffix + ";";
        // Removes the ';' after the last address. The test is needed because pop_back on an empty
        // string is undefined.
        if (!joined.empty())
            joined.pop_back();
        out.m_WndRegisterUrl = joined;
    }

    if (!context.serverAddrOverride.empty()) {
        const std::vector<std::string> parts = SplitKeepingEmpty(RemoveSpaces(context.serverAddrOverride), ':');
        // The assignment replaces the server's own addresses with this single record; the jump
        // server records stay.
        if (parts.size() >= 2 && IsPortNumber(parts[1]))
            out.m_ServerInfo = {server.clientname + "|" + parts[0] + "|" + parts[1] + "|" + server.realareaid};
        else if (parts.size() >= 2)
            LogLine(L"指定的服务器地址端口无效(应为1-65535), 使用服务器自己的地址: " +
                    Gb18030ToWide(context.serverAddrOverride));
    }

    if (!server.userresourceid.empty() && server.userresourceid != "-1" && server.userresourceid != "0")
        out.m_UserResourceID = server.userresourceid;
}

std::wstring SelectedServerFilePath(const std::wstring& programDir) {
    return programDir + L"/Resource3D/Setting/ServerList.xml";
}

bool SaveSelectedServer(const LauncherConfig& config, const LoginSvrInfo& server, const std::string& oemSvrlstUrl,
                        const std::string& groupResDir, const SelectedServerContext& context) {
    GameServerList list;
    FillGameServerList(list, config, server, oemSvrlstUrl, groupResDir, context);
    const std::wstring path = SelectedServerFilePath(context.programDir);

    bool ok = list.SaveFile(path);
    std::string text;
    // A file that could not be saved or read back counts as a failed save.
    if (ok && ReadWholeFile(path, text, kSmallFileLimit)) {
        // The bytes are converted before the declaration is renamed, so that the two agree in the
        // file that is written.
        std::string utf8 = Gb18030ToUtf8(text);
        DeclareUtf8(utf8);
        ok = WriteStringToFile(path, utf8);
        if (ok && context.listMarked) {
            std::string enciphered;
            // Enciphers the text as it now stands on disk. The chain stops at the first failure,
            // so when enciphering fails the readable UTF-8 file stays in place.
            ok = ReadWholeFile(path, text, kSmallFileLimit) && EncryptMarkedText(text, enciphered) &&
                 WriteStringToFile(path, enciphered);
        }
    } else {
        ok = false;
    }
    if (!ok)
        LogLine(L"保存 ServerList.xml 失败: " + path);
    LogLine(L"保存当前选择服务器到本地 ServerList.xml");
    return ok;
}
