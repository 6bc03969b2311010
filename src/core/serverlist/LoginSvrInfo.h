#pragma once
// One game server of a published server list, with its addresses and jump servers. Plain value types: the
// list parser fills them and the update engine and the main window copy them freely. Texts are the narrow
// (GB18030) texts of the list as they stand.
#include "platform/msg/Win32Types.h"

#include <string>
#include <vector>

// One address: host and port, split at the first ':' of an address entry; port empty when there is none.
struct SvrAddrPair {
    std::string host;
    std::string port;
};

struct JumpSvrInfo {
    std::string jumpname;
    std::string ip; // address list text looked up in the list's address table
    std::string jumpareaid;
    std::vector<SvrAddrPair> addrs;
};

struct LoginSvrInfo {
    std::string id;
    std::string name;       // display name: the text of the "server" element
    std::string clientname; // client-side name, the display name when the list gives none
    std::string clientverno;
    std::string t;    // "1": a test server
    std::string ip;   // address list text, entries separated by ';'
    std::string flag; // "new" or "hot" mark
    std::string groupid;
    std::string realareaid; // "0": not open yet
    std::string res;        // lower case
    std::vector<SvrAddrPair> addrs;
    std::vector<JumpSvrInfo> jumps;
    HTREEITEM treeItem = nullptr; // set by the window that shows the server tree
    std::string userresourceid = "-1";
};
