/*
 * Builds and tears down the linked tree of server groups, and prepares the list document so that
 * recently played servers get a group of their own. ParseGroupExpand hands the first group element
 * to ParseServerGroup, which stores records in the owning list and ties them together with raw
 * pointers. BuildServerTree changes only the XML, so its group reaches the tree only if it runs
 * before ParseGroupExpand. Clearing unlinks every record first and empties the list last.
 */
#include "core/serverlist/SvrGroupTree.h"

#include "core/serverlist/LauncherConfig.h"
#include "core/text/Logger.h"
#include "core/serverlist/RecentServers.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/files/FileUtil.h"
#include "core/files/XmlFile.h"

#include <tinyxml.h>

#include <strings.h>

namespace {

// A missing attribute counts as expanded, and only "FALSE" in any letter case collapses a group;
// "0" or "no" still expands it.
bool ExpandedByAttribute(const TiXmlElement& element) {
    const char* text = element.Attribute("expand");
    return text == nullptr || strcasecmp(text, "FALSE") != 0;
}

// Colours, id and name of a group element; the expanded state and the links are the caller's.
void ReadGroup(SvrGroupNode& node, const TiXmlElement& element) {
    const char* fcolor = element.Attribute("fcolor");
    const char* hcolor = element.Attribute("hcolor");
    if (fcolor != nullptr && hcolor != nullptr)
        node.colors = std::make_unique<std::array<uint32_t, 2>>(
            std::array<uint32_t, 2>{GroupColorFromText(fcolor), GroupColorFromText(hcolor)});
    node.id = StrLeadingInt(AttributeText(element, "id"));
    for (const TiXmlElement* name = element.FirstChildElement("name"); name != nullptr;
         name = name->NextSiblingElement("name")) {
        // The first name element that begins with text wins; an empty one, or one that begins with
        // a comment, is passed over.
        const TiXmlNode* child = name->FirstChild();
        if (child != nullptr && child->ToText() != nullptr) {
            node.name = Gb18030ToWide(child->Value());
            break;
        }
    }
}

// Walks the whole sibling chain to find its end. ParseServerGroup needs this once per level and
// adds further siblings with InsertAfter, which takes constant time.
void AppendChild(SvrGroupLinks& parent, SvrGroupNode& node) {
    node.parent = &parent;
    if (parent.firstChild == nullptr) {
        parent.firstChild = &node;
        return;
    }
    SvrGroupNode* last = parent.firstChild;
    while (last->nextSibling != nullptr)
        last = last->nextSibling;
    last->nextSibling = &node;
    node.prevSibling = last;
}

// `current` must already be linked, because the new node takes its parent from it.
void InsertAfter(SvrGroupNode& current, SvrGroupNode& node) {
    node.parent = current.parent;
    node.prevSibling = &current;
    node.nextSibling = current.nextSibling;
    if (current.nextSibling != nullptr)
        current.nextSibling->prevSibling = &node;
    current.nextSibling = &node;
}

// A first child hands its place to its next sibling, so a loop that removes from the front reaches
// them all. The node's own firstChild is not touched, and the record stays in the owning list.
void Unlink(SvrGroupNode& node) {
    if (node.parent != nullptr && node.parent->firstChild == &node)
        node.parent->firstChild = node.nextSibling;
    if (node.nextSibling != nullptr)
        node.nextSibling->prevSibling = node.prevSibling;
    if (node.prevSibling != nullptr)
        node.prevSibling->nextSibling = node.nextSibling;
    node.parent = nullptr;
    node.prevSibling = nullptr;
    node.nextSibling = nullptr;
    node.colors.reset();
}

// Number of groups above a node's children: 0 for the tree root.
int DepthBelow(const SvrGroupLinks* parent) {
    // The root is the one record without a parent and is not counted: a top-level group gives 1, a
    // group nested in it 2.
    int depth = 0;
    for (; parent != nullptr && parent->parent != nullptr; parent = parent->parent)
        ++depth;
    return depth;
}

// The returned element belongs to the caller, and the children linked into it are freed with it.
// Its id "0" is the group id that BuildServerTree gives the copied servers.
TiXmlElement* NewRecentGroup() {
    auto* group = new TiXmlElement("group");
    group->SetAttribute("id", "0");
    group->SetAttribute("expand", "true");
    group->SetAttribute("fcolor", "FF0000");
    group->SetAttribute("hcolor", "FF0000");
    auto* name = new TiXmlElement("name");
    name->LinkEndChild(new TiXmlText(WideToGb18030(L"上次进入的区服:")));
    group->LinkEndChild(name);
    return group;
}

} // namespace

uint32_t GroupColorFromText(const std::string& text) {
    const auto value = static_cast<uint32_t>(StrToInt("0x" + text));
    // Swaps the first and third colour bytes and keeps the others: "12AB34" reads as 0x12AB34 and
    // becomes 0x34AB12.
    const uint32_t swapped = (value & 0xFF00FF00u) | ((value & 0xFFu) << 16) | ((value >> 16) & 0xFFu);
    return swapped == 0 ? 0xFFFFFFu : swapped;
}

bool ParseGroupExpand(SvrGroupList& groups, SvrGroupRoot& root, TiXmlDocument* document) {
    TiXmlElement* top = document != nullptr ? document->RootElement() : nullptr;
    TiXmlElement* list = top != nullptr ? top->FirstChildElement("groups") : nullptr;
    if (list == nullptr)
        return false;
    TiXmlElement* first = list->FirstChildElement("group");
    if (first == nullptr)
        return true;
    // The first group's attribute is read here because ParseServerGroup takes the state of its
    // first element from the argument and reads the attribute only for the siblings.
    ParseServerGroup(groups, root, first, &root, ExpandedByAttribute(*first) ? 1 : 0, true);
    return true;
}

void ParseServerGroup(SvrGroupList& groups, SvrGroupRoot& root, TiXmlElement* element, SvrGroupLinks* parent,
                      int expand, bool topLevel) {
    if (element == nullptr || parent == nullptr)
        return;
    // One check per call is enough, since all siblings handled here share the parent. A parent at
    // depth 31 still gets children; one at depth 32 does not.
    if (DepthBelow(parent) >= kMaxGroupDepth) {
        LogLine(L"server list: groups nested deeper than " + std::to_wstring(kMaxGroupDepth) + L" levels are left out");
        return;
    }
    // A std::list never moves its elements, so the links to this record stay valid while more
    // records are added.
    SvrGroupNode* node = &groups.emplace_back();
    ReadGroup(*node, *element);
    node->expand = expand;
    AppendChild(*parent, *node);

    // In a parse started by ParseGroupExpand this is 1 at every level, so each later sibling's own
    // attribute decides its state.
    const int nestedExpand = topLevel ? 1 : expand;
    for (;;) {
        // Only nesting recurses, siblings are looped over; stack use therefore follows the depth
        // of the list and not its length.
        if (TiXmlElement* nested = element->FirstChildElement("group"))
            ParseServerGroup(groups, root, nested, node, nestedExpand, false);
        element = element->NextSiblingElement("group");
        if (element == nullptr)
            break;
        SvrGroupNode* sibling = &groups.emplace_back();
        ReadGroup(*sibling, *element);
        sibling->expand = nestedExpand != 0 && ExpandedByAttribute(*element) ? 1 : 0;
        InsertAfter(*node, *sibling);
        node = sibling;
    }
}

void WalkGroupTree(SvrGroupNode* first, SvrGroupFilter filter, SvrGroupVisit visit, void* user) {
    if (filter == nullptr && visit == nullptr)
        return;
    for (SvrGroupNode* node = first; node != nullptr;) {
        // Read before the visit, which may unlink the node and so clear its nextSibling.
        SvrGroupNode* next = node->nextSibling;
        SvrGroupWalkState state{node, filter, node->firstChild, user};
        if (filter == nullptr)
            WalkGroupTree(state.children, nullptr, visit, user);
        else if (filter(state, user) != 0)
            WalkGroupTree(state.children, state.filter, visit, user);
        // The visit's return value is not used, so a visit cannot stop the walk.
        if (visit != nullptr)
            visit(state, user);
        node = next;
    }
}

int ClearGroupNodeVisit(SvrGroupWalkState& state, void* user) {
    if (state.node != nullptr && static_cast<SvrGroupLinks*>(state.node) != user)
        Unlink(*state.node);
    state.node = nullptr;
    return 1;
}

void ClearServerGroupTree(SvrGroupList& groups, SvrGroupRoot& root) {
    while (SvrGroupNode* top = root.firstChild) {
        // The descendants go first, children before parents, while the links that lead to them
        // still exist. Unlinking the top group then moves root.firstChild on, which ends the loop.
        WalkGroupTree(top->firstChild, nullptr, ClearGroupNodeVisit, &root);
        Unlink(*top);
    }
    groups.clear();
}

bool BuildServerTree(const LauncherConfig& config, TiXmlDocument* document) {
    TiXmlElement* top = document != nullptr ? document->RootElement() : nullptr;
    if (top == nullptr)
        return false;
    TiXmlElement* groups = top->FirstChildElement("groups");
    TiXmlElement* servers = top->FirstChildElement("serverlistv2");
    if (groups == nullptr || servers == nullptr)
        return false;

    // InsertBeforeChild stores a clone, so the original is deleted here whether or not it was
    // inserted. A list without any group gets no recent group.
    TiXmlElement* recentGroup = NewRecentGroup();
    if (TiXmlElement* firstGroup = groups->FirstChildElement("group"))
        groups->InsertBeforeChild(firstGroup, *recentGroup);
    delete recentGroup;

    std::wstring path;
    if (!RecentServerFilePath(config.groupid, path))
        return false;
    TiXmlDocument recent;
    if (!LoadXmlFile(recent, path, kSmallFileLimit))
        return false;
    TiXmlElement* recentRoot = recent.FirstChildElement("root");
    if (recentRoot == nullptr)
        return false;
    TiXmlElement* testList = top->FirstChildElement("serverlistfortest");

    for (TiXmlElement* item = recentRoot->FirstChildElement("item"); item != nullptr;
         item = item->NextSiblingElement()) {
        const std::string name = AttributeText(*item, "name");
        const std::string id = AttributeText(*item, "id");
        // The main list is asked first and the test list only on a miss; a missing test list is
        // null, which FindServerRecord accepts.
        TiXmlElement* found = FindServerRecord(servers, id, name);
        if (found == nullptr)
            found = FindServerRecord(testList, id, name);
        if (found == nullptr)
            continue;
        // The clone leaves the original record in its own group; once linked, the copy belongs to
        // the document.
        TiXmlNode* copy = found->Clone();
        copy->ToElement()->SetAttribute("groupid", "0");
        copy->LinkEndChild(new TiXmlText(name));
        servers->LinkEndChild(copy);
    }
    return true;
}

TiXmlElement* FindServerRecord(TiXmlElement* list, const std::string& id, const std::string& clientname) {
    const int area = StrLeadingInt(id);
    if (area <= 0 || list == nullptr)
        return nullptr;
    TiXmlElement* remembered = nullptr;
    for (TiXmlElement* server = list->FirstChildElement("server"); server != nullptr;
         server = server->NextSiblingElement()) {
        if (StrLeadingInt(AttributeText(*server, "realareaid")) != area)
            continue;
        if (AttributeText(*server, "clientname") == clientname)
            return server;
        // Overwritten on each id match, so the last one remains. With id 7 on records "A" and "B",
        // asking for "A" returns it at once, while asking for "C" returns "B".
        remembered = server;
    }
    return remembered;
}
