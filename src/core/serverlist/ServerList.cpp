/*
 * Turns the text of a server list into options, a group tree, an address table and server records.
 * Text passes the size limit before TinyXML sees it; the section parsers then read the finished
 * document, each filling its own outputs. Options come before the server records, which fall back
 * on them, and the address table comes before them too, because server and jump entries refer to
 * it by id. One entry point checks a file and keeps just the launcher section, options and table;
 * the other fills everything for display. The list version and the size limit are shared by the
 * whole process.
 */
#include "core/serverlist/ServerList.h"

#include "core/files/XmlFile.h"
#include "core/serverlist/YpkContainer.h"
#include "core/system/LockedValue.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

namespace {

// Written by ParseServerListXml and read by GetServerListVersion; loading a file through
// LoadServerListFile does not change it.
LockedValue<std::string> g_listVersion;
std::atomic<size_t> g_sizeLimit{kDefaultServerListSizeLimit};

// The text members of the options, each filled from the "config" child of the same name.
struct ConfigText {
    const char* element;
    std::string LauncherConfig::*member;
};
// "usewndregister" stands here twice on purpose of the loop in ParseLauncherConfig, which visits
// every row and so fills both members from one element. The resource folder and the instance limit
// have no row, because they are converted rather than copied.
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
    // The pointer leads into the document's own node, so it must be copied before the document is
    // changed or destroyed.
    return child != nullptr && child->ToText() != nullptr ? child->Value() : nullptr;
}

// A missing child and a child without leading text both give null, so callers treat them alike and
// keep the value they already have.
const char* ChildText(const TiXmlElement& parent, const char* name) {
    return ElementText(parent.FirstChildElement(name));
}

// The pieces of a list text split at `separator`: empty pieces are kept, but a text ending in the separator gives
// no empty last piece and an empty text gives none (as StrSplit splits).
template <class Visit>
void ForEachPiece(std::string_view list, char separator, Visit visit) {
    size_t start = 0;
    while (start < list.size()) {
        // With no further separator, find gives npos and min turns that into the end of the text.
        // "a;;b;" is visited as "a", "" and "b": the last step sets start to 5, the size, and the
        // loop ends.
        const size_t end = std::min(list.find(separator, start), list.size());
        visit(list.substr(start, end - start));
        start = end + 1;
    }
}

size_t PieceCount(std::string_view list, char separator) {
    if (list.empty())
        return 0;
    // Must agree with ForEachPiece, since it sizes the reserve and the budget: "a;;b;" has three
    // separators and ends in one, giving 3; "a;b" has one and does not, giving 2.
    return static_cast<size_t>(std::count(list.begin(), list.end(), separator)) + (list.back() != separator ? 1 : 0);
}

// The same pieces one at a time; an empty piece once they run out.
class PieceReader {
public:
    PieceReader(std::string_view list, char separator) : m_rest(list), m_separator(separator) {}
    std::string_view Next() {
        const size_t end = std::min(m_rest.find(m_separator), m_rest.size());
        const std::string_view piece = m_rest.substr(0, end);
        // For the last piece end + 1 lies past the text, and remove_prefix must not be given more
        // than the size, hence the min. The rest is then empty and later calls return empty
        // pieces.
        m_rest.remove_prefix(std::min(end + 1, m_rest.size()));
        return piece;
    }

private:
    std::string_view m_rest;
    char m_separator;
};

// Appends one pair per ';' piece, each split at its first ':'.
void AppendAddressPairs(std::string_view list, std::vector<SvrAddrPair>& addrs) {
    addrs.reserve(addrs.size() + PieceCount(list, ';'));
    ForEachPiece(list, ';', [&](std::string_view piece) {
        SvrAddrPair& pair = addrs.emplace_back();
        const size_t colon = piece.find(':');
        // Without a colon, substr(0, npos) takes the whole piece as host and the port stays empty.
        // With several, the rest stays in the port: "h:1:2" gives host "h" and port "1:2".
        pair.host = piece.substr(0, colon);
        if (colon != std::string_view::npos)
            pair.port = piece.substr(colon + 1);
    });
}

// A list names each address text once in its table but may use it from every server and every jump entry, so a
// short hostile list could ask for gigabytes of copies. The copies made for one list element are counted against
// this budget, which real lists (well under a kilobyte per server) stay far below.
constexpr size_t kAddressBudget = size_t{64} << 20;

class AddressBudget {
public:
    // Counts one address entry (a server's or a jump's): its text, the pairs split from it and their texts.
    // False once the list's total passes the budget.
    bool Take(std::string_view list) {
        // The text counts twice because the record keeps it whole and again split into hosts and
        // ports. The fixed JumpSvrInfo share makes even an entry with no address text cost
        // something, so a long run of unknown jump ids is bounded too. The sum never goes down, so
        // a list that has passed the budget stays refused, and servers that are later dropped
        // still count.
        m_used += 2 * list.size() + PieceCount(list, ';') * sizeof(SvrAddrPair) + sizeof(JumpSvrInfo);
        return m_used <= kAddressBudget;
    }

private:
    size_t m_used = 0;
};

// The result points into the table and is valid while that entry stays; null means the id is
// unknown, which differs from an entry with empty text.
const std::string* LookUp(const ServerIpTable& ips, std::string_view id) {
    const auto found = ips.find(id);
    return found != ips.end() ? &found->second : nullptr;
}

// Each attribute that fills a text field of the record as it stands.
struct ServerText {
    const char* attribute;
    std::string LoginSvrInfo::*member;
};
constexpr ServerText kServerTexts[] = {
    {"id", &LoginSvrInfo::id},
    {"realareaid", &LoginSvrInfo::realareaid},
    {"res", &LoginSvrInfo::res},
    {"flag", &LoginSvrInfo::flag},
    {"groupid", &LoginSvrInfo::groupid},
    {"clientverno", &LoginSvrInfo::clientverno},
    {"t", &LoginSvrInfo::t},
    {"ip", &LoginSvrInfo::ip},
    {"clientname", &LoginSvrInfo::clientname},
    {"userresourceid", &LoginSvrInfo::userresourceid},
};

// Fills the record from the element; false, with nothing more read, when its addresses would pass the budget.
bool ReadServer(const TiXmlElement& element, const ServerIpTable& ips, AddressBudget& budget, LoginSvrInfo& server) {
    // One walk over the attributes (TinyXML refuses repeated names) instead of one search per field.
    bool hasClientname = false;
    // These views refer to attribute values owned by the element, so the document must not change
    // while the record is being read.
    std::string_view jumpIps, jumpNames, jumpAreas;
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        const char* name = attribute->Name();
        const std::string& value = attribute->ValueStr();
        if (std::strcmp(name, "jumpip") == 0) {
            jumpIps = value;
        } else if (std::strcmp(name, "jumpname") == 0) {
            jumpNames = value;
        } else if (std::strcmp(name, "jumpareaid") == 0) {
            jumpAreas = value;
        } else {
            for (const ServerText& field : kServerTexts) {
                if (std::strcmp(name, field.attribute) == 0) {
                    server.*field.member = value;
                    // Records that the attribute was present, not that it had text: clientname=""
                    // keeps an empty client name instead of taking the display name below.
                    hasClientname = hasClientname || field.member == &LoginSvrInfo::clientname;
                    break;
                }
            }
        }
    }
    StrToLowerAscii(server.res);

    // With a table, "ip" is an id to be replaced by the table's text: ip="7" becomes "h1:80;h2:81"
    // if entry 7 says so, and becomes empty if there is no entry 7. Without a table, "ip" is the
    // address text itself. Either way the budget is charged before the text is copied or split.
    if (!ips.empty() && !server.ip.empty()) {
        const std::string* text = LookUp(ips, server.ip);
        if (!budget.Take(text != nullptr ? std::string_view(*text) : std::string_view()))
            return false;
        server.ip = text != nullptr ? *text : std::string();
    } else if (!budget.Take(server.ip)) {
        return false;
    }
    // Done before the split, because a leading ';' would otherwise produce an empty first pair.
    StrTrim(server.ip, "; ");
    AppendAddressPairs(server.ip, server.addrs);
    // Entries such as ":" name neither host nor port; a server with nothing else cannot be reached.
    if (std::all_of(server.addrs.begin(), server.addrs.end(),
                    [](const SvrAddrPair& pair) { return pair.host.empty() && pair.port.empty(); }))
        server.addrs.clear();

    if (const char* name = ElementText(&element))
        server.name = name;
    // Has to follow the reading of the element's text, which supplies the name used here.
    if (!hasClientname)
        server.clientname = server.name;

    // The three jump lists are read in step: entry i of "jumpip" takes entry i of the other two, if any.
    PieceReader names(jumpNames, ','), areas(jumpAreas, ',');
    bool withinBudget = true;
    ForEachPiece(jumpIps, ',', [&](std::string_view id) {
        // ForEachPiece cannot be stopped from inside, so once the budget is passed this flag makes
        // the remaining pieces do nothing.
        const std::string* text = withinBudget ? LookUp(ips, id) : nullptr;
        withinBudget = withinBudget && budget.Take(text != nullptr ? std::string_view(*text) : std::string_view());
        if (!withinBudget)
            return;
        // An unknown id still adds an entry, with no addresses, and still consumes one area and
        // one name below; skipping it would shift every later name to the wrong jump. With
        // jumpip="1,2" and jumpname="A", the second jump gets an empty name.
        JumpSvrInfo& jump = server.jumps.emplace_back();
        if (text != nullptr) {
            jump.ip = *text;
            AppendAddressPairs(jump.ip, jump.addrs);
        }
        jump.jumpareaid = areas.Next();
        jump.jumpname = names.Next();
    });
    return withinBudget;
}

// The address table and the test list are not asked for here, since a list may do without either.
bool HasRequiredSections(const TiXmlElement* top) {
    return top != nullptr && top->FirstChildElement("config") != nullptr &&
           top->FirstChildElement("groups") != nullptr && top->FirstChildElement("serverlistv2") != nullptr;
}

} // namespace

bool ParseServerListText(TiXmlDocument& document, std::string_view text) {
    const size_t limit = GetServerListSizeLimit();
    // The size is compared first, so an oversized text never reaches the parser.
    const bool parsed = text.size() <= limit && ParseXmlText(document, text);
    if (!parsed) {
        // An oversized text was not parsed, so the document still holds whatever it had before and
        // is emptied here to keep the promise of an empty document on failure.
        if (text.size() > limit)
            document.Clear();
        LogLine(L"server list: " + Utf8ToWide(ServerListParseProblem(document, text)) + L", the list is not used");
    }
    return parsed;
}

// The order of the tests matters. An oversized text was never parsed, so its document carries no
// error to report and the size must be tested first. A refused text without a TinyXML error can
// then only have been turned down for its nesting or attribute count, and the error fields are
// read last, when an error is known to exist.
std::string ServerListParseProblem(const TiXmlDocument& document, std::string_view text) {
    const size_t limit = GetServerListSizeLimit();
    if (text.size() > limit)
        return fmt::format("{} bytes of text, more than the {} bytes allowed", text.size(), limit);
    if (!document.Error())
        return "too deeply nested or too many attributes to parse";
    // TinyXML calls a text without any element an empty document, also when the text is not empty.
    if (document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY)
        return text.empty() ? "the text is empty" : fmt::format("no XML element in it ({} bytes)", text.size());
    return "not well-formed XML: " + Gb18030ToUtf8(document.ErrorDesc()) + " at row " +
           std::to_string(document.ErrorRow()) + ", column " + std::to_string(document.ErrorCol());
}

// Takes effect from the next parse; documents already parsed are not looked at again.
void SetServerListSizeLimit(size_t bytes) {
    g_sizeLimit = bytes;
}

size_t GetServerListSizeLimit() {
    return g_sizeLimit;
}

bool LoadServerListFile(OrvanceInfo& info, LauncherConfig& config, ServerIpTable& ips, const std::wstring& path) {
    // The launcher section and the table are emptied because their parsers overwrite just what the
    // list names. `config` is not emptied: an option missing from the list keeps the value the
    // caller passed in.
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
    // Tested ahead of the parsers so that the log can name the missing sections together with the
    // file.
    if (!HasRequiredSections(top)) {
        LogLine(L"server list: " + path + L" lacks \"config\", \"groups\" or \"serverlistv2\"");
        return false;
    }
    SvrGroupRoot root;
    SvrGroupList groups;
    if (!ParseOrvanceInfo(info, &document)) {
        LogLine(L"server list: " + path + L" has no launcher section \"orvance\"");
        return false;
    }
    if (!ParseLauncherConfig(config, &document) || !ParseGroupExpand(groups, root, &document) ||
        !ParseServerIps(ips, &document))
        return false;
    // The records, the official-update text and the skipped names are thrown away; parsing them
    // just shows that the servers stay within the address budget. A list with no servers, or with
    // all of them skipped, still passes, and the test list is not examined.
    std::vector<LoginSvrInfo> servers;
    std::string officialUpInfo;
    std::string skipped;
    return ParseServerRecords(config, ips, servers, officialUpInfo, top->FirstChildElement("serverlistv2"), skipped);
}

bool ParseServerListXml(TiXmlDocument* document, LauncherConfig& config, SvrGroupRoot& root, SvrGroupList& groups,
                        std::string& officialUpInfo, std::string& testOfficialUpInfo,
                        std::vector<LoginSvrInfo>& servers, std::vector<LoginSvrInfo>& testServers,
                        std::string& skippedServers) {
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
    // A list without "ver" leaves the earlier version standing. The version is stored before the
    // sections are parsed, so it also stays when one of them then fails.
    if (const char* ver = top->Attribute("ver"))
        g_listVersion.Set(ver);
    TiXmlElement* testList = top->FirstChildElement("serverlistfortest");

    if (!ParseLauncherConfig(config, document))
        return false;
    // Needs the parsed options for both the test and the call, and runs before ParseGroupExpand
    // reads the same document.
    if (config.showrecent == "1")
        BuildServerTree(config, document);
    if (!ParseGroupExpand(groups, root, document))
        return false;
    ServerIpTable ips;
    if (!ParseServerIps(ips, document))
        return false;
    // Both calls use the same address table and append to the same skipped text, so names from the
    // test list follow those of the main list. Each call has its own address budget.
    if (!ParseServerRecords(config, ips, servers, officialUpInfo, list, skippedServers))
        return false;
    // The test list is optional: without one the result is true and the test outputs stay empty.
    return testList == nullptr ||
           ParseServerRecords(config, ips, testServers, testOfficialUpInfo, testList, skippedServers);
}

bool ParseLauncherConfig(LauncherConfig& config, TiXmlDocument* document) {
    TiXmlElement* top = document != nullptr ? document->RootElement() : nullptr;
    TiXmlElement* options = top != nullptr ? top->FirstChildElement("config") : nullptr;
    if (options == nullptr)
        return false;
    // A child that is missing or has no text leaves its member alone, so a config that is used
    // again keeps its older values for whatever the new list omits.
    for (const ConfigText& entry : kConfigTexts)
        if (const char* text = ChildText(*options, entry.element))
            config.*entry.member = text;

    if (const char* text = ChildText(*options, "resourcedir"); text != nullptr && *text != '\0') {
        std::string name = text;
        StrTrim(name, " \\/");
        if (!name.empty()) {
            // Built before the lowering below so that it keeps the list's spelling: "\Data/" is
            // trimmed to "Data", giving "\Data\" as the folder and "data" as the name. A text made
            // up of nothing but blanks and slashes sets neither.
            config.resourcedir = "\\" + name + "\\";
            config.resourcedirname = StrToLowerAscii(name);
        }
    }
    if (const char* text = ChildText(*options, "runcountlimit"); text != nullptr && *text != '\0')
        config.runcountlimit = StrToInt(text);

    // The defaults apply to members still empty, so after a true result both are filled, while a
    // value from an earlier parse is not replaced.
    if (config.resourcedir.empty())
        config.resourcedir = "\\resource2\\";
    if (config.resourcedirname.empty())
        config.resourcedirname = "resource2";
    return true;
}

// Adds to the table without clearing it, so callers start with an empty one.
bool ParseServerIps(ServerIpTable& ips, TiXmlDocument* document) {
    TiXmlElement* top = document != nullptr ? document->RootElement() : nullptr;
    if (top == nullptr)
        return false;
    TiXmlElement* table = top->FirstChildElement("ips");
    // A list without a table is valid; ReadServer then takes each server's "ip" as address text.
    if (table == nullptr)
        return true;
    for (TiXmlElement* entry = table->FirstChildElement("ip"); entry != nullptr;
         entry = entry->NextSiblingElement("ip")) {
        const char* id = entry->Attribute("id");
        const char* text = ElementText(entry);
        // Entries lacking an id or a text are passed over, and when an id is repeated the last
        // text wins.
        if (id != nullptr && *id != '\0' && text != nullptr)
            ips[id] = text;
    }
    return true;
}

bool ParseServerRecords(const LauncherConfig& config, const ServerIpTable& ips, std::vector<LoginSvrInfo>& servers,
                        std::string& officialUpInfo, TiXmlElement* list, std::string& skippedServers) {
    TiXmlElement* element = list != nullptr ? list->FirstChildElement("server") : nullptr;
    // Returns before the official-update text is set, so for a list without servers it stays as
    // the caller left it.
    if (element == nullptr)
        return true;
    const char* official = ChildText(*list, "officialupinfo");
    // The list's own text goes first and the site-wide option fills in for a missing or empty one,
    // which is why the options must be parsed earlier.
    officialUpInfo = official != nullptr && *official != '\0' ? official : config.officialupinfo;
    // Room for every server at once, so the vector of large records is not regrown; the room asked for in advance
    // stays within the size of the address budget however many elements a list holds.
    size_t count = 0;
    for (const TiXmlElement* e = element; e != nullptr; e = e->NextSiblingElement("server"))
        ++count;
    servers.reserve(servers.size() + std::min(count, kAddressBudget / sizeof(LoginSvrInfo)));
    // One budget for all servers of this call, since the cost comes from many records repeating
    // the same table text.
    AddressBudget budget;
    for (; element != nullptr; element = element->NextSiblingElement("server")) {
        // Built in place; a server without any address is taken off again.
        LoginSvrInfo& server = servers.emplace_back();
        if (!ReadServer(*element, ips, budget, server)) {
            LogLine(fmt::format(L"server list: the address texts of \"{}\" expand past {} MiB, the list is not used",
                                Gb18030ToWide(list->Value()), kAddressBudget >> 20));
            // The half-read record is still in `servers` at this point, so the caller must discard
            // the whole vector.
            return false;
        }
        // Jump entries do not count here: a server with jumps but no address of its own is skipped
        // as well. Its name has to be copied out before pop_back destroys the record.
        if (server.addrs.empty()) {
            skippedServers += ' ';
            skippedServers += server.name;
            skippedServers += "\r\n";
            servers.pop_back();
        }
    }
    return true;
}

bool ParseOrvanceInfo(OrvanceInfo& info, TiXmlDocument* document) {
    if (document == nullptr)
        return false;
    TiXmlElement* top = document->FirstChildElement();
    TiXmlElement* section = top != nullptr ? top->FirstChildElement("orvance") : nullptr;
    if (section == nullptr)
        return false;
    // Each child is optional and a missing one leaves its field unchanged; the presence of the
    // section alone decides the result.
    if (const char* text = ChildText(*section, "ver"))
        info.ver = text;
    if (const char* text = ChildText(*section, "md5"))
        info.md5 = text;
    if (const char* text = ChildText(*section, "url")) {
        info.urls.listText = text;
        info.urls.Reset();
    }
    if (const char* text = ChildText(*section, "url2"))
        info.url2 = text;
    return true;
}

std::string GetServerListVersion() {
    return g_listVersion.Get();
}
