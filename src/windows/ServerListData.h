#pragma once
// Everything one parse of a server-list document gives the main dialog. Each list message is parsed into a
// fresh object; the tree keeps the object it was built from alive (its items point into the group records and
// its fold list into the servers) until it is rebuilt or cleared, so a later parse never pulls data from under
// a shown tree.
#include "core/serverlist/LauncherConfig.h"
#include "core/serverlist/LoginSvrInfo.h"
#include "core/serverlist/SvrGroupTree.h"

#include <array>
#include <string>
#include <vector>

struct ServerListData {
    ServerListData() = default;
    ~ServerListData() { ClearServerGroupTree(groups, root); }
    ServerListData(const ServerListData&) = delete;
    ServerListData& operator=(const ServerListData&) = delete;

    LauncherConfig config;
    SvrGroupRoot root;
    SvrGroupList groups;
    // [0] the servers of "serverlistv2", [1] those of "serverlistfortest".
    std::array<std::vector<LoginSvrInfo>, 2> servers;
    std::array<std::string, 2> listTexts; // the official-update texts of both lists
    std::string summary;                   // servers left out for lack of an address
};
