/*
 * Reads the server list XML into launcher options, an address table, server records and the
 * launcher's own update section. LoadServerListFile starts from a file and hands back the update
 * section, the options and the addresses; ParseServerListXml takes a parsed document and fills the
 * group tree and the normal and test servers. Both read options and addresses before the server
 * records, because the records draw on them. The list version is shared state, kept under a lock
 * for GetServerListVersion.
 */
#include "core/ServerList.h"

#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/TextConv.h"
#include "core/XmlFile.h"
#include "core/YpkContainer.h"

#include <tinyxml.h>

#include <mutex>

namespace {

// Guards g_listVersion, which ParseServerListXml writes and GetServerListVersion copies out.
std::mutex g_versionLock;
std::string g_listVersion;

// The text members of the options, each filled from the "config" child of the same name.
struct ConfigText {
    const char* element;
    std::string LauncherConfig::*member;
};
// The member pointers let one loop in ParseLauncherConfig fill these fields. Options that need
// conversion, such as "resourcedir" and "runcountlimit", are not listed here but read separately
// after that loop.
constexpr ConfigText kConfigTexts[] = {
    {"groupid", &LauncherConfig::groupid},
    {"agentid", &LauncherConfig::agentid},
    {"localdir", &LauncherConfig::localdir},
    {"officialupinfo", &LauncherConfig::officialupinfo},
    {"updateserver", &LauncherConfig::updateserver},
    {"miniclientzip", &LauncherConfig::miniclientzip},
    {"introurl", &LauncherConfig::introurl},
    {"miniclient", &LauncherConfig::miniclient},
    {"miniclient2", &LauncherConfig::miniclient2},
    {"mainurl", &LauncherConfig::mainurl},
    {"paymoney", &LauncherConfig::paymoney},
    {"contactus", &LauncherConfig::contactus},
    {"register", &LauncherConfig::register_},
    {"changepasswd", &LauncherConfig::changepasswd},
    {"findpasswd", &LauncherConfig::findpasswd},
    {"downloadurl", &LauncherConfig::downloadurl},
    {"wndpaymoney", &LauncherConfig::wndpaymoney},
    {"wndcontactus", &LauncherConfig::wndcontactus},
    {"wndregister", &LauncherConfig::wndregister},
    {"wndchangepasswd", &LauncherConfig::wndchangepasswd},
    {"wndfindpasswd", &LauncherConfig::wndfindpasswd},
    {"helpurl", &LauncherConfig::helpurl},
    {"needidno", &LauncherConfig::needidno},
    {"usewndregister", &LauncherConfig::usewndregister},
    {"usewndregister", &LauncherConfig::cloudgatelist},
    {"userresourceid", &LauncherConfig::userresourceid},
    {"bbsurl", &LauncherConfig::bbsurl},
    {"complainturl", &LauncherConfig::complainturl},
    {"chongzhitip", &LauncherConfig::chongzhitip},
    {"guanwangtip", &LauncherConfig::guanwangtip},
    {"luntantip", &LauncherConfig::luntantip},
    {"bangzhutip", &LauncherConfig::bangzhutip},
    {"leftnavurl", &LauncherConfig::leftnavurl},
    {"leftnavurlparam", &LauncherConfig::leftnavurlparam},
    {"screensize", &LauncherConfig::screensize},
    {"availablescreensize", &LauncherConfig::availablescreensize},
    {"oemid", &LauncherConfig::oemid},
    {"lognurl", &LauncherConfig::lognurl},
    {"showrecent", &LauncherConfig::showrecent},
    {"recordupdownloadurl", &LauncherConfig::recordupdownloadurl},
    {"bindsubpackgeurl", &LauncherConfig::bindsubpackgeurl},
    {"datatrackurl", &LauncherConfig::datatrackurl},
    {"crashstackurl", &LauncherConfig::crashstackurl},
    {"wechaturl", &LauncherConfig::wechaturl},
    {"gameclientapi", &LauncherConfig::gameclientapi},
};

// The text of an element whose first child node is text; null otherwise.
const char* ElementText(const TiXmlElement* element) {
    if (element == nullptr)
        return nullptr;
    const TiXmlNode* child = element->FirstChild();
    // Only the first child counts: an empty element, or one that begins with a comment or a nested
    // element, gives null even if text follows. The pointer belongs to the document, so callers
    // copy the text while the document is alive.
    return child != nullptr && child->ToText() != nullptr ? child->Value() : nullptr;
}

// A missing child gives null as well, so callers cannot tell an absent element from an empty one.
const char* ChildText(const TiXmlElement& parent, const char* name) {
    return ElementText(parent.FirstChildElement(name));
}

// Appends one pair per ';' piece (empty pieces kept), each split at its first ':'.
void AppendAddressPairs(const std::string& list, std::vector<SvrAddrPair>& addrs) {
    std::vector<std::string> pieces;
    StrSplit(pieces, ';', false, list);
    addrs.reserve(addrs.size() + pieces.size());
    for (const std::string& piece : pieces) {
        SvrAddrPair& pair = addrs.emplace_back();
        const size_t colon = piece.find(':');
        // Without a colon the position is npos and the whole piece becomes the host. The list
        // "a:1;b" thus gives host a with port 1, then host b with an empty port.
        pair.host = piece.substr(0, colon);
        if (colon != std::string::npos)
            pair.port = piece.substr(colon + 1);
    }
}

// An unknown id gives an empty string, not the id itself.
std::string LookUp(const ServerIpTable& ips, const std::string& id) {
    const auto found = ips.find(id);
    return found != ips.end() ? found->second : std::string();
}

// A missing attribute leaves the field as it was; one that is present but empty overwrites it with
// an empty string.
void ReadAttribute(const TiXmlElement& element, const char* name, std::string& field) {
    if (const char* text = element.Attribute(name))
        field = text;
}

LoginSvrInfo ReadServer(const TiXmlElement& element, const ServerIpTable& ips) {
    LoginSvrInfo server;
    ReadAttribute(element, "id", server.id);
    ReadAttribute(element, "realareaid", server.realareaid);
    ReadAttribute(element, "res", server.res);
    StrToLowerAscii(server.res);
    ReadAttribute(element, "flag", server.flag);
    ReadAttribute(element, "groupid", server.groupid);
    ReadAttribute(element, "clientverno", server.clientverno);
    ReadAttribute(element, "t", server.t);

    ReadAttribute(element, "ip", server.ip);
    // When the list has an address table, the "ip" attribute is an id into it, and an id without
    // an entry leaves the server without an address. With an empty table the attribute is taken as
    // the address list itself.
    if (!ips.empty() && !server.ip.empty())
        server.ip = LookUp(ips, server.ip);
    // Trimmed before the split because empty pieces are kept there: "h:1;" would otherwise give a
    // second pair with an empty host.
    StrTrim(server.ip, "; ");
    AppendAddressPairs(server.ip, server.addrs);

    if (const char* name = ElementText(&element))
        server.name = name;
    // The name must be read first, since it stands in for a missing client name. A "clientname"
    // that is present but empty is kept empty.
    if (const char* clientname = element.Attribute("clientname"))
        server.clientname = clientname;
    else
        server.clientname = server.name;

    // These three lists belong together by position, and empty pieces are kept so that the
    // positions stay aligned: in the names "x,,z" the third jump is still called z.
    std::vector<std::string> jumpIps, jumpNames, jumpAreas;
    if (const char* text = element.Attribute("jumpip"))
        StrSplit(jumpIps, ',', false, text);
    if (const char* text = element.Attribute("jumpname"))
        StrSplit(jumpNames, ',', false, text);
    if (const char* text = element.Attribute("jumpareaid"))
        StrSplit(jumpAreas, ',', false, text);
    // The ip list decides how many jumps there are. Surplus names and areas are ignored, and
    // missing ones leave the field at its default: ips "a,b" with the name "x" give a second jump
    // without a name.
    for (size_t i = 0; i < jumpIps.size(); ++i) {
        JumpSvrInfo& jump = server.jumps.emplace_back();
        // A jump ip is always looked up as a table id; one without an entry gives an empty
        // address.
        jump.ip = LookUp(ips, jumpIps[i]);
        AppendAddressPairs(jump.ip, jump.addrs);
        if (i < jumpAreas.size())
            jump.jumpareaid = jumpAreas[i];
        if (i < jumpNames.size())
            jump.jumpname = jumpNames[i];
    }

    ReadAttribute(element, "userresourceid", server.userresourceid);
    return server;
}

// Accepts a null root, so callers can pass the root of an empty document directly.
bool HasRequiredSections(const TiXmlElement* top) {
    return top != nullptr && top->FirstChildElement("config") != nullptr &&
           top->FirstChildElement("groups") != nullptr && top->FirstChildElement("serverlistv2") != nullptr;
}

} // namespace

bool ParseServerListText(TiXmlDocument& document, std::string_view text) {
    // A document parsed before keeps its nodes otherwise; the new list must be its only content.
    document.Clear();
    if (!ParseXmlText(document, text)) {
        if (document.Error())
            LogLine(L"server list: not well-formed XML (" + Gb18030ToWide(document.ErrorDesc()) + L" at row " +
                    std::to_wstring(document.ErrorRow()) + L"), the list is not used");
        else
            LogLine(L"server list: nested too deeply to parse, the list is not used");
        return false;
    }
    return true;
}

bool LoadServerListFile(OrvanceInfo& info, LauncherConfig& config, ServerIpTable& ips, const std::wstring& path) {
    // Emptied before the file is read, so an unreadable file leaves nothing of an earlier list
    // here. The config is not reset: options that the new list lacks keep the values the caller
    // passed in.
    info.ver.clear();
    info.md5.clear();
    info.url2.clear();
    info.urls.SetList({});
    ips.clear();

    std::string text;
    if (!LoadYpkFile(path, text, false)) {
        LogLine(L"server list: cannot read " + path + L" (missing, too short, or a container that does not decipher)");
        return false;
    }
    TiXmlDocument document;
    if (!ParseServerListText(document, text))
        return false;
    TiXmlElement* top = document.RootElement();
    if (!HasRequiredSections(top)) {
        LogLine(L"server list: " + path + L" lacks \"config\", \"groups\" or \"serverlistv2\"");
        return false;
    }
    // The group tree stays local to this function. Its parse still matters, because a failure
    // there makes the whole load fail.
    SvrGroupRoot root;
    SvrGroupList groups;
    // Runs before the remaining parsers, so a later failure returns false with info already filled
    // from the new list.
    if (!ParseOrvanceInfo(info, &document)) {
        LogLine(L"server list: " + path + L" has no launcher section \"orvance\"");
        return false;
    }
    if (!ParseLauncherConfig(config, &document) || !ParseGroupExpand(groups, root, &document) ||
        !ParseServerIps(ips, &document))
        return false;
    std::vector<LoginSvrInfo> servers;
    std::string officialUpInfo;
    std::string skipped;
    ParseServerRecords(config, ips, servers, officialUpInfo, top->FirstChildElement("serverlistv2"), skipped);
    return true;
}

bool ParseServerListXml(TiXmlDocument* document, LauncherConfig& config, SvrGroupRoot& root, SvrGroupList& groups,
                        std::string& officialUpInfo, std::string& testOfficialUpInfo,
                        std::vector<LoginSvrInfo>& servers, std::vector<LoginSvrInfo>& testServers,
                        std::string& skippedServers) {
    // The outputs are cleared ahead of the checks, so a false result never leaves servers or
    // groups of an earlier list behind. The config is again left to keep its values.
    skippedServers.clear();
    ClearServerGroupTree(groups, root);
    officialUpInfo.clear();
    testOfficialUpInfo.clear();
    servers.clear();
    testServers.clear();

    TiXmlElement* top = document != nullptr ? document->RootElement() : nullptr;
    if (top == nullptr)
        return false;
    TiXmlElement* list = top->FirstChildElement("serverlistv2");
    if (top->FirstChildElement("config") == nullptr || top->FirstChildElement("groups") == nullptr || list == nullptr)
        return false;
    // Stored as soon as the required sections are found, so a failure further down does not take
    // it back. A list without "ver" leaves the previous version in place.
    if (const char* ver = top->Attribute("ver")) {
        std::lock_guard lock(g_versionLock);
        g_listVersion = ver;
    }
    TiXmlElement* testList = top->FirstChildElement("serverlistfortest");

    // Must come before the server records, which fall back on the config's officialupinfo, and
    // before the test of showrecent just below.
    if (!ParseLauncherConfig(config, document))
        return false;
    if (config.showrecent == "1")
        BuildServerTree(config, document);
    if (!ParseGroupExpand(groups, root, document))
        return false;
    ServerIpTable ips;
    if (!ParseServerIps(ips, document))
        return false;
    // Both lists share the options, the address table and the text of skipped servers, which the
    // second call extends. The test list is optional and its absence is no failure.
    ParseServerRecords(config, ips, servers, officialUpInfo, list, skippedServers);
    if (testList != nullptr)
        ParseServerRecords(config, ips, testServers, testOfficialUpInfo, testList, skippedServers);
    return true;
}

bool ParseLauncherConfig(LauncherConfig& config, TiXmlDocument* document) {
    TiXmlElement* top = document != nullptr ? document->RootElement() : nullptr;
    TiXmlElement* options = top != nullptr ? top->FirstChildElement("config") : nullptr;
    if (options == nullptr)
        return false;
    // Only options with text overwrite their field, so an absent or empty element keeps the value
    // or default already there.
    for (const ConfigText& entry : kConfigTexts)
        if (const char* text = ChildText(*options, entry.element))
            config.*entry.member = text;

    if (const char* text = ChildText(*options, "resourcedir"); text != nullptr && *text != '\0') {
        std::string name = text;
        // Separators at the ends are dropped and then added back in one fixed form. For example
        // "/Res/" gives the folder "\Res\" with its case kept and the name "res" in lower case.
        // Text made up of only blanks and separators sets neither field.
        StrTrim(name, " \\/");
        if (!name.empty()) {
            config.resourcedir = "\\" + name + "\\";
            config.resourcedirname = StrToLowerAscii(name);
        }
    }
    if (const char* text = ChildText(*options, "runcountlimit"); text != nullptr && *text != '\0')
        config.runcountlimit = StrToInt(text);

    // The defaults step in only for fields that are still empty, so a folder set by an earlier
    // parse into the same config stays.
    if (config.resourcedir.empty())
        config.resourcedir = "\\resource2\\";
    if (config.resourcedirname.empty())
        config.resourcedirname = "resource2";
    return true;
}

bool ParseServerIps(ServerIpTable& ips, TiXmlDocument* document) {
    TiXmlElement* top = document != nullptr ? document->RootElement() : nullptr;
    if (top == nullptr)
        return false;
    TiXmlElement* table = top->FirstChildElement("ips");
    // The table is optional. Without it the parse succeeds and adds nothing, and ReadServer then
    // takes a server's "ip" as the address itself if the table was empty.
    if (table == nullptr)
        return true;
    for (TiXmlElement* entry = table->FirstChildElement("ip"); entry != nullptr;
         entry = entry->NextSiblingElement("ip")) {
        const char* id = entry->Attribute("id");
        const char* text = ElementText(entry);
        // Entries without an id or without text are passed over. When an id occurs twice, the
        // later entry wins.
        if (id != nullptr && *id != '\0' && text != nullptr)
            ips[id] = text;
    }
    return true;
}

bool ParseServerRecords(const LauncherConfig& config, const ServerIpTable& ips, std::vector<LoginSvrInfo>& servers,
                        std::string& officialUpInfo, TiXmlElement* list, std::string& skippedServers) {
    TiXmlElement* element = list != nullptr ? list->FirstChildElement("server") : nullptr;
    // A list without servers is a success and leaves the outputs untouched, officialUpInfo
    // included.
    if (element == nullptr)
        return true;
    const char* official = ChildText(*list, "officialupinfo");
    // The list's own value goes before the one from the config, which serves when the element is
    // missing or empty.
    officialUpInfo = official != nullptr && *official != '\0' ? official : config.officialupinfo;
    for (; element != nullptr; element = element->NextSiblingElement("server")) {
        LoginSvrInfo server = ReadServer(*element, ips);
        // A server without a single address pair is not added. Its name goes into the skipped text
        // as one line with a leading blank, and the parse goes on and still returns true.
        if (!server.addrs.empty()) {
            servers.push_back(std::move(server));
        } else {
            skippedServers += ' ';
            skippedServers += server.name;
            skippedServers += "\r\n";
        }
    }
    return true;
}

bool ParseOrvanceInfo(OrvanceInfo& info, TiXmlDocument* document) {
    if (document == nullptr)
        return false;
    // The document's first child element is the root of the list, so the section is looked for
    // directly below it.
    TiXmlElement* top = document->FirstChildElement();
    TiXmlElement* section = top != nullptr ? top->FirstChildElement("orvance") : nullptr;
    if (section == nullptr)
        return false;
    if (const char* text = ChildText(*section, "ver"))
        info.ver = text;
    if (const char* text = ChildText(*section, "md5"))
        info.md5 = text;
    if (const char* text = ChildText(*section, "url")) {
        // The text is replaced before Reset is called, so that Reset works with the new list.
        info.urls.listText = text;
        info.urls.Reset();
    }
    if (const char* text = ChildText(*section, "url2"))
        info.url2 = text;
    return true;
}

std::string GetServerListVersion() {
    // The return value is copied while the lock is held, so a parse on another thread cannot
    // change it midway. It is empty until a list with a version has been parsed.
    std::lock_guard lock(g_versionLock);
    return g_listVersion;
}
