#pragma once
// The tree of server groups of a server list ("groups" element): nested groups with a name, an expanded state
// and two colours, and the group of recently played servers that is added in front of them when the list asks.
// Nodes live in a group list that owns them; the tree root and the nodes link into it.
#include "platform/msg/Win32Types.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;
struct LauncherConfig;
struct SvrGroupNode;

// The link fields of a node; the tree root is this record alone.
struct SvrGroupLinks {
    SvrGroupLinks* parent = nullptr;
    SvrGroupNode* prevSibling = nullptr;
    SvrGroupNode* nextSibling = nullptr;
    SvrGroupNode* firstChild = nullptr;
};
using SvrGroupRoot = SvrGroupLinks;

struct SvrGroupNode : SvrGroupLinks {
    int32_t id = 0;
    std::wstring name;
    int32_t expand = 0;
    // [0] text colour, [1] highlight colour, as Windows colour values (red in the lowest byte); null unless the
    // group gives both.
    std::unique_ptr<std::array<uint32_t, 2>> colors;
    HTREEITEM treeItem = nullptr; // set by the window that shows the tree
};

// Owns the nodes, in document pre-order (a group, its nested groups, then its next sibling).
using SvrGroupList = std::list<SvrGroupNode>;

// Nested groups deeper than this are left out (with a logged error), so a hostile list cannot exhaust the stack.
inline constexpr int kMaxGroupDepth = 32;

// "fcolor"/"hcolor" text (RRGGBB hexadecimal) to a Windows colour value; 0 and unreadable texts give white.
uint32_t GroupColorFromText(const std::string& text);

// Parses the "groups" element under the root. False only when the document has no root or no "groups".
bool ParseGroupExpand(SvrGroupList& groups, SvrGroupRoot& root, TiXmlDocument* document);
// Parses one group element, its following siblings and their nested groups under `parent`.
void ParseServerGroup(SvrGroupList& groups, SvrGroupRoot& root, TiXmlElement* element, SvrGroupLinks* parent,
                      int expand, bool topLevel);

struct SvrGroupWalkState;
using SvrGroupFilter = int (*)(SvrGroupWalkState& state, void* user);
using SvrGroupVisit = int (*)(SvrGroupWalkState& state, void* user);
struct SvrGroupWalkState {
    SvrGroupNode* node;
    SvrGroupFilter filter;
    SvrGroupNode* children; // the children walked next; a filter may replace them
    void* user;
};
// Walks the sibling chain from `first` and the subtrees below it; the visit runs after a node's children, so it
// may unlink the node. A filter returning 0 skips the node's children. Nothing happens without filter and visit.
void WalkGroupTree(SvrGroupNode* first, SvrGroupFilter filter, SvrGroupVisit visit, void* user);
// Visit that unlinks the node from its parent (user = the tree root) and frees its colours; returns 1.
int ClearGroupNodeVisit(SvrGroupWalkState& state, void* user);
// Unlinks every node from the tree and empties the group list.
void ClearServerGroupTree(SvrGroupList& groups, SvrGroupRoot& root);

// Adds the recent-servers group in front of the list's groups and copies of the recently played servers (group
// id 0) to the end of "serverlistv2". False when the list lacks "groups" or "serverlistv2", or when the
// recent-servers file does not load (the empty group then stays).
bool BuildServerTree(const LauncherConfig& config, TiXmlDocument* document);
// The "server" element whose "realareaid" equals the id and whose "clientname" equals the name; without such a
// one, the last whose "realareaid" equals the id; null when none does or the id is not above 0.
TiXmlElement* FindServerRecord(TiXmlElement* list, const std::string& id, const std::string& clientname);
