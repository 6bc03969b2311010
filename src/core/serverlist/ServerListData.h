#pragma once
// Everything one parse of a server-list document gives the main window, and the parse itself as the update
// engine hands it over with the list message: the engine parses each list where it loads it, so the window's
// thread builds the tree without reading the text again. Each list is parsed into a fresh object; the tree keeps
// the object it was built from alive (its items point into the group records and its fold list into the
// servers) until it is rebuilt or cleared, so a later list never pulls data from under a shown tree.
#include "core/serverlist/LauncherConfig.h"
#include "core/serverlist/LoginSvrInfo.h"
#include "core/serverlist/SvrGroupTree.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

struct ServerListData {
    ServerListData() = default;
    ~ServerListData() { ClearServerGroupTree(m_GroupList, m_GroupRoot); }
    ServerListData(const ServerListData&) = delete;
    ServerListData& operator=(const ServerListData&) = delete;

    LauncherConfig m_LauncherConfig;
    SvrGroupRoot m_GroupRoot; // its children are the top-level groups
    SvrGroupList m_GroupList; // owner of every group record
    // [0] the servers of "serverlistv2", [1] those of "serverlistfortest".
    std::array<std::vector<LoginSvrInfo>, 2> m_ServerLists;
    std::array<std::string, 2> m_ListTexts; // the official-update texts of both lists
    std::string m_ListSummary;              // servers left out for lack of an address
};

// One list text and what parsing it gave.
struct ParsedServerList {
    std::string text;
    bool wellFormed = false; // the text is not empty and parsed as XML
    bool complete = false;   // the parser took the whole list
    std::unique_ptr<ServerListData> data = std::make_unique<ServerListData>();
};

// Parses the text (kept in the result) into a fresh ServerListData with its own options. `keptConfig`, when
// given, also takes the options of a complete list over the values it holds (a holder of the options of every
// list loaded so far). A text that is not well-formed gives an empty ServerListData.
std::unique_ptr<ParsedServerList> ParseWholeServerList(std::string text, LauncherConfig* keptConfig = nullptr);
