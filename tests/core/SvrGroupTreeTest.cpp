/*
 * Feeds small server list documents through the parser and checks the group tree, the server lists
 * and the recent-servers group that come out. The nodes live in a flat list while the root and the
 * nodes' own pointers form the tree, so list and root are filled, used and cleared together. Saved
 * recent servers reach the parser through a file under the program folder, which the fixture
 * points at a temporary folder. The last test covers the record lookup by area id and client name
 * on its own.
 */
#include "core/serverlist/SvrGroupTree.h"
#include "core/files/ProgramFolder.h"
#include "core/serverlist/RecentServers.h"
#include "core/serverlist/ServerList.h"
#include "core/text/TextConv.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ServerListBuilder;
using testsupport::TempDir;
using testsupport::WriteFile;

TiXmlDocument ParseText(const std::string& text) {
    TiXmlDocument document;
    // EXPECT rather than ASSERT, because the fatal form can only be used in a function that
    // returns void.
    EXPECT_TRUE(ParseServerListText(document, text));
    return document;
}

// "id(expand)" of every node in pre-order, children in brackets: "1(1)[11(1) 12(0)] 2(0)".
std::string Shape(const SvrGroupNode* node) {
    std::string out;
    // Siblings are handled by the loop and children by recursion. A null node gives an empty
    // string, which is what the case without groups expects.
    for (; node != nullptr; node = node->nextSibling) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(node->id) + "(" + std::to_string(node->expand) + ")";
        if (node->firstChild != nullptr)
            out += "[" + Shape(node->firstChild) + "]";
    }
    return out;
}

std::string GroupsOnly(const std::string& groups) {
    return "<root><groups>" + groups + "</groups></root>";
}

TEST(SvrGroupTree, ExpandedStateFollowsPositionAndAttribute) {
    struct Case {
        const char* name;
        std::string groups;
        std::string shape;
    };
    // Only "false", in either case, collapses a group here: a missing attribute and "no" both
    // leave it expanded. The first nested group ignores its attribute, as group 11 shows with
    // expand="FALSE" and state 1, while the first top-level group does obey its own.
    const Case cases[] = {
        {"no groups", "", ""},
        {"first top-level group reads its attribute", R"(<group id="1" expand="FALSE"/><group id="2"/>)", "1(0) 2(1)"},
        {"first nested group is always expanded; its siblings read theirs",
         R"(<group id="1"><group id="11" expand="FALSE"/><group id="12" expand="false"/><group id="13" expand="no"/></group>)",
         "1(1)[11(1) 12(0) 13(1)]"},
        {"a collapsed group's nested groups follow the same rules",
         R"(<group id="1"><group id="11"/><group id="12" expand="false"><group id="121"/><group id="122" expand="true"/></group></group>)",
         "1(1)[11(1) 12(0)[121(1) 122(1)]]"},
        {"leading integer ids", R"(<group id=" 42abc"/><group id="x"/><group/>)", "42(1) 0(1) 0(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlDocument document = ParseText(GroupsOnly(c.groups));
        SvrGroupRoot root;
        SvrGroupList groups;
        ASSERT_TRUE(ParseGroupExpand(groups, root, &document));
        EXPECT_EQ(Shape(root.firstChild), c.shape);
        // Going through the flat list reaches the nested nodes without recursion. The comparisons
        // are by address: the tree's pointers lead to the list's own elements, so the list must
        // outlive every use of the tree.
        for (const SvrGroupNode& node : groups) {
            if (node.nextSibling != nullptr) {
                EXPECT_EQ(node.nextSibling->prevSibling, &node);
            }
            if (node.firstChild != nullptr) {
                EXPECT_EQ(node.firstChild->parent, &node);
            }
        }
        // Clearing takes the list and the root together, so that the root keeps no pointer to a
        // node that is gone.
        ClearServerGroupTree(groups, root);
        EXPECT_EQ(root.firstChild, nullptr);
        EXPECT_TRUE(groups.empty());
    }

    // A document without a groups element makes the parse fail, whereas an empty groups element
    // above succeeds with no nodes.
    TiXmlDocument noGroups = ParseText("<root><config/></root>");
    SvrGroupRoot root;
    SvrGroupList groups;
    EXPECT_FALSE(ParseGroupExpand(groups, root, &noGroups));
}

TEST(SvrGroupTree, NamesAndColours) {
    // The document is handed over in GB18030, and the names come out as wide text. The empty first
    // name element is passed over in favour of the next one. The second group has just one of the
    // two colours and therefore gets no colour pair at all.
    TiXmlDocument document = ParseText(Utf8ToGb18030(GroupsOnly(
        R"(<group id="1" fcolor="FF0000" hcolor="123456"><name/><name>电信区</name></group>
           <group id="2" fcolor="FF0000"><name>只有一种颜色</name></group>)")));
    SvrGroupRoot root;
    SvrGroupList groups;
    ASSERT_TRUE(ParseGroupExpand(groups, root, &document));
    const SvrGroupNode& first = *root.firstChild;
    EXPECT_EQ(first.name, L"电信区");
    ASSERT_NE(first.colors, nullptr);
    // The text is red, green, blue, but the number holds red in its lowest byte: "FF0000" becomes
    // 0x0000FF and "123456" becomes 0x563412.
    EXPECT_EQ((*first.colors)[0], 0x0000FFu);
    EXPECT_EQ((*first.colors)[1], 0x563412u);
    EXPECT_EQ(first.nextSibling->colors, nullptr);

    // Black is not available as a colour: "000000" gives white, the same as empty or unreadable
    // text.
    const struct {
        const char* text;
        uint32_t color;
    } colours[] = {{"FF0000", 0x0000FF}, {"00FF00", 0x00FF00}, {"000000", 0xFFFFFF}, {"", 0xFFFFFF}, {"zz", 0xFFFFFF}};
    for (const auto& c : colours)
        EXPECT_EQ(GroupColorFromText(c.text), c.color) << c.text;
}

TEST(SvrGroupTree, NestingIsBounded) {
    // Built in memory, so only the group parse's own bound is at work.
    TiXmlDocument document;
    // LinkEndChild hands the element over to its parent, so the document frees the whole chain and
    // nothing is deleted here.
    auto* top = new TiXmlElement("root");
    document.LinkEndChild(top);
    TiXmlElement* parent = new TiXmlElement("groups");
    top->LinkEndChild(parent);
    // Each round hangs a group inside the one before, so a group's id equals its depth, and the
    // chain ends ten levels below the bound.
    for (int i = 0; i < kMaxGroupDepth + 10; ++i) {
        auto* group = new TiXmlElement("group");
        group->SetAttribute("id", i + 1);
        parent->LinkEndChild(group);
        parent = group;
    }
    SvrGroupRoot root;
    SvrGroupList groups;
    ASSERT_TRUE(ParseGroupExpand(groups, root, &document));
    // With one group per level, the node count is the depth reached. The parse still succeeds;
    // levels below the bound are left out rather than treated as an error.
    EXPECT_EQ(groups.size(), static_cast<size_t>(kMaxGroupDepth));
    EXPECT_EQ(groups.back().id, kMaxGroupDepth);
}

TEST(SvrGroupTree, WalkVisitsChildrenFirstAndFilterPrunes) {
    TiXmlDocument document =
        ParseText(GroupsOnly(R"(<group id="1"><group id="11"><group id="111"/></group><group id="12"/></group>
                               <group id="2"><group id="21"/></group>)"));
    SvrGroupRoot root;
    SvrGroupList groups;
    ASSERT_TRUE(ParseGroupExpand(groups, root, &document));

    std::vector<int> order;
    // The callbacks capture nothing, so the vector for the results travels through the user
    // pointer.
    auto record = [](SvrGroupWalkState& state, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(state.node->id);
        return 1;
    };
    // A group is reported after everything below it: 111 before 11, then 12, and only then 1. A
    // null filter lets the walk enter every group.
    WalkGroupTree(root.firstChild, nullptr, record, &order);
    EXPECT_EQ(order, (std::vector<int>{111, 11, 12, 1, 21, 2}));

    order.clear();
    // Returning 0 from the filter keeps the walk out of the group's children, but the group itself
    // is still reported: 11, 111 and 12 disappear while 1 stays.
    auto skipBelowOne = [](SvrGroupWalkState& state, void*) { return state.node->id == 1 ? 0 : 1; };
    WalkGroupTree(root.firstChild, skipBelowOne, record, &order);
    EXPECT_EQ(order, (std::vector<int>{1, 21, 2}));
}

// The recent-servers group, read from the file the game start writes.
class RecentGroupTest : public ::testing::Test {
protected:
    // The folder must be set before a test saves or parses, since both look for the recent file
    // below it. It is reset afterwards, so no later test is left with a folder that has been
    // removed.
    void SetUp() override { SetProgramFolder(m_dir.wide()); }
    void TearDown() override { SetProgramFolder({}); }

    // Holds what one parse reads and fills. Root and group list sit side by side because the tree
    // points into the list.
    struct Parsed {
        TiXmlDocument document;
        LauncherConfig config;
        SvrGroupRoot root;
        SvrGroupList groups;
        std::string official, testOfficial, skipped;
        std::vector<LoginSvrInfo> servers, testServers;
    };
    // The result goes through a reference because the ASSERT macros need a void function.
    static void Parse(Parsed& p, const std::string& text) {
        ASSERT_TRUE(ParseServerListText(p.document, text));
        ASSERT_TRUE(ParseServerListXml(&p.document, p.config, p.root, p.groups, p.official, p.testOfficial, p.servers,
                                       p.testServers, p.skipped));
    }
    // Writes each server as "id@groupid", so a copy in the recent group shows up with "@0" beside
    // the entry in its own group.
    static std::vector<std::string> Listed(const std::vector<LoginSvrInfo>& servers) {
        std::vector<std::string> out;
        for (const LoginSvrInfo& server : servers)
            out.push_back(server.id + "@" + server.groupid);
        return out;
    }
    // The groupid option picks the recent file and has nothing to do with the ids of the groups.
    // Two servers share area id 200 under different client names, which lets a test tell a match
    // by name from the fallback by id alone.
    static ServerListBuilder List(const std::string& groupid, const char* showrecent = "1") {
        ServerListBuilder list;
        list.Option("groupid", groupid).Option("showrecent", showrecent);
        list.GroupsXml(R"(<group id="1"><name>A</name></group><group id="2"><name>B</name></group>)");
        list.Server("One",
                    {{"id", "1"}, {"realareaid", "100"}, {"clientname", "one"}, {"ip", "1.1.1.1"}, {"groupid", "1"}});
        list.Server("Two",
                    {{"id", "2"}, {"realareaid", "200"}, {"clientname", "two"}, {"ip", "2.2.2.2"}, {"groupid", "2"}});
        list.Server("Two again",
                    {{"id", "3"}, {"realareaid", "200"}, {"clientname", "two-b"}, {"ip", "3.3.3.3"}, {"groupid", "2"}});
        list.TestServer("Test", {{"id", "9"}, {"realareaid", "900"}, {"clientname", "test"}, {"ip", "9.9.9.9"}});
        return list;
    }
    TempDir m_dir;
};

TEST_F(RecentGroupTest, RecentServersComeFirstInGroupZero) {
    // Saved oldest first, so "200/nomatch" ends up newest.
    SaveRecentServer("5", "900", "test", "", "", "");
    SaveRecentServer("5", "0", "one", "", "", "");
    SaveRecentServer("5", "100", "one", "", "", "");
    SaveRecentServer("5", "200", "nomatch", "", "", "");

    Parsed p;
    Parse(p, List("5").Text());
    ASSERT_NE(p.root.firstChild, nullptr);
    // Group 0 is put in front of the groups from the document; it is expanded and has its own name
    // and colours.
    EXPECT_EQ(p.root.firstChild->id, 0);
    EXPECT_EQ(p.root.firstChild->name, L"上次进入的区服:");
    EXPECT_EQ(p.root.firstChild->expand, 1);
    ASSERT_NE(p.root.firstChild->colors, nullptr);
    EXPECT_EQ((*p.root.firstChild->colors)[0], 0x0000FFu);
    EXPECT_EQ(Shape(p.root.firstChild), "0(1) 1(1) 2(1)");
    // An id that matches two servers but neither name gives the last; the test server is copied too; id 0
    // matches nothing. Each server is also listed in its own group.
    EXPECT_EQ(Listed(p.servers), (std::vector<std::string>{"1@1", "2@2", "3@2", "3@0", "1@0", "9@0"}));
    EXPECT_EQ(p.servers[3].name, "Two again");
}

TEST_F(RecentGroupTest, GroupStaysEmptyOrAbsentWithoutFileOrGroups) {
    Parsed noFile;
    // Nothing has been saved yet, so group 0 is present but no server is copied into it.
    Parse(noFile, List("5").Text());
    EXPECT_EQ(Shape(noFile.root.firstChild), "0(1) 1(1) 2(1)");
    EXPECT_EQ(noFile.servers.size(), 3u);

    SaveRecentServer("6", "100", "one", "", "", "");
    Parsed noGroups;
    // Without any groups in the document no group 0 is made either, yet the copy for the saved
    // server still joins the list.
    Parse(noGroups, List("6").GroupsXml("").Text());
    EXPECT_EQ(noGroups.root.firstChild, nullptr);
    EXPECT_EQ(Listed(noGroups.servers), (std::vector<std::string>{"1@1", "2@2", "3@2", "1@0"}));

    Parsed notAsked;
    // The file for "6" exists by now, so it is the showrecent value "0" that keeps the group away.
    Parse(notAsked, List("6", "0").Text());
    EXPECT_EQ(Shape(notAsked.root.firstChild), "1(1) 2(1)");
}

TEST_F(RecentGroupTest, GroupIdThatIsNoPlainNameNamesNoFile) {
    // With a folder "recentsvr" in place, "recentsvr" + "/../../x" + ".xml" would reach data/x.xml.
    std::filesystem::create_directories(m_dir / "data" / "recent" / "recentsvr");
    const std::string target = "<root><item id=\"100\" name=\"one\"/></root>";
    WriteFile(m_dir / "data" / "x.xml", target);
    for (const char* groupid : {"/../../x", "\\..\\..\\x", "a:b"}) {
        SCOPED_TRACE(groupid);
        Parsed p;
        Parse(p, List(groupid).Text());
        EXPECT_EQ(p.servers.size(), 3u); // the list still works, without recent copies
        EXPECT_EQ(p.root.firstChild->id, 0);
        // Saving gets the same ids as reading, because both build a file name from them. The
        // checks after the loop show that neither x.xml nor the folder was written to.
        SaveRecentServer(groupid, "200", "two", "", "", "");
    }
    EXPECT_EQ(testsupport::ReadFile(m_dir / "data" / "x.xml"), target);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / "data" / "recent" / "recentsvr"));
}

TEST(FindServerRecord, MatchesAreaIdThenClientName) {
    TiXmlDocument document;
    // Three elements have area id 7, since " 7x" is read as its leading integer. The element
    // called "other" takes part as well: the lookup goes by attributes, not by tag name.
    ASSERT_TRUE(ParseServerListText(document, R"(<list>
        <server realareaid="7" clientname="a"/><other realareaid="7" clientname="b"/>
        <server realareaid=" 7x" clientname="c"/><server realareaid="8" clientname="b"/></list>)"));
    TiXmlElement* list = document.RootElement();
    auto nameOf = [](TiXmlElement* e) { return e == nullptr ? std::string("none") : e->Attribute("clientname"); };
    EXPECT_EQ(nameOf(FindServerRecord(list, "7", "b")), "b");
    EXPECT_EQ(nameOf(FindServerRecord(list, "7", "a")), "a");
    // No client name fits, so the last element with the area id is returned, here "c".
    EXPECT_EQ(nameOf(FindServerRecord(list, "7", "z")), "c");
    // Area id 0 matches nothing, and "abc" ends the same way because it has no leading integer.
    EXPECT_EQ(nameOf(FindServerRecord(list, "0", "a")), "none");
    EXPECT_EQ(nameOf(FindServerRecord(list, "abc", "a")), "none");
    EXPECT_EQ(nameOf(FindServerRecord(nullptr, "7", "a")), "none");
}

} // namespace
