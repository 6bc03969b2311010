#pragma once
// The published server list ("LoginServerList.xml", its backup copy and the built-in default list): the
// launcher section, the site and launcher options, the group tree, a table of named address lists, the servers
// and the test servers. Texts are GB18030. The list may come as plain text or in the enciphered container.
#include "core/serverlist/LauncherConfig.h"
#include "core/serverlist/LoginSvrInfo.h"
#include "core/serverlist/SvrGroupTree.h"
#include "core/web/UrlResolve.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

// The launcher section ("orvance"): published launcher version, its MD5 text, its mirror URLs and a second URL.
struct OrvanceInfo {
    std::string ver;
    std::string md5;
    std::string url2;
    MultiUrlCfg urls;
};

// Hashes any text type, so the address table is searched with a piece of a longer text without copying it.
struct ServerIpIdHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Address table of one list ("ips"): id text -> address list text.
using ServerIpTable = std::unordered_map<std::string, std::string, ServerIpIdHash, std::equal_to<>>;

// Parses plain list text into a document, replacing what it held. False, with a logged error and an empty
// document, for text longer than the size limit below, not well-formed XML, or nested too deeply (or with
// elements carrying too many attributes) to parse safely.
bool ParseServerListText(TiXmlDocument& document, std::string_view text);
// Why ParseServerListText refused a text, in plain words (UTF-8): too large, nested too deeply, no element at
// all, or the XML error with its row and column.
std::string ServerListParseProblem(const TiXmlDocument& document, std::string_view text);

// The longest list text that is parsed at all: parsing takes many times the text's size in memory, so a larger
// text is refused before it. 64 MiB by default, far above any real list; any thread may read or change it.
constexpr size_t kDefaultServerListSizeLimit = size_t{64} << 20;
void SetServerListSizeLimit(size_t bytes);
size_t GetServerListSizeLimit();

// Loads a list file (plain or enciphered) and checks that it is a complete, usable list: launcher section,
// options, groups, address table and servers all parse. Fills the launcher section, the options and the table.
bool LoadServerListFile(OrvanceInfo& info, LauncherConfig& config, ServerIpTable& ips, const std::wstring& path);

// Fills everything a list gives: options, group tree (with the recent-servers group when the list asks for it),
// the official-update texts and servers of the main and the test list, and one line (" name\r\n") per server
// without any address (also one whose every entry is only ':', naming neither host nor port). The outputs are cleared
// first; on false they are partly filled and must not be used.
bool ParseServerListXml(TiXmlDocument* document, LauncherConfig& config, SvrGroupRoot& root, SvrGroupList& groups,
                        std::string& officialUpInfo, std::string& testOfficialUpInfo,
                        std::vector<LoginSvrInfo>& servers, std::vector<LoginSvrInfo>& testServers,
                        std::string& skippedServers);

bool ParseLauncherConfig(LauncherConfig& config, TiXmlDocument* document);
bool ParseServerIps(ServerIpTable& ips, TiXmlDocument* document);
// The "server" children of a list element. False, with a logged error, when the address texts and pairs of its
// servers and their jump entries would together pass a generous bound (64 MiB) that no real list nears: a short
// list can name one long table entry many times.
bool ParseServerRecords(const LauncherConfig& config, const ServerIpTable& ips, std::vector<LoginSvrInfo>& servers,
                        std::string& officialUpInfo, TiXmlElement* list, std::string& skippedServers);
bool ParseOrvanceInfo(OrvanceInfo& info, TiXmlDocument* document);

// The root's "ver" of the last list that ParseServerListXml read (empty before).
std::string GetServerListVersion();
