/*
 * Tests the server tree on a full list: before each test the fixture parses the list, creates the
 * tree control and fills it with groups and servers. Item data has two meanings, a pointer to a
 * colour pair for a group and a mark number for a server, and tests change it to steer painting.
 * They click through the driver, render the backdrop and look at pixels, or ask the control for
 * its state. The tree sits at 10, 10 on the backdrop, so its own coordinates need 10 added on the
 * screen.
 */
#include "core/serverlist/LauncherConfig.h"
#include "core/serverlist/ServerList.h"
#include "core/serverlist/SvrGroupTree.h"
#include "core/text/TextConv.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/ServerListFixture.h"
#include "ui/Backdrop.h"
#include "ui/GdipTreeCtrl.h"
#include "ui/ReferenceImage.h"
#include "ui/SkinImage.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <set>

namespace {

constexpr uint32_t kMarkNewImage = 1904800061; // 24 x 14
constexpr COLORREF kGroupWhite = RGB(255, 255, 255);
constexpr COLORREF kLeafCyan = RGB(0, 255, 255);
// TVS_LINESATROOT is needed for lines and boxes at the top level, and TVS_SHOWSELALWAYS keeps the
// selection drawn while the tree has no focus.
constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                             TVS_SHOWSELALWAYS;

std::wstring Wide(const std::string& gb18030) {
    return Gb18030ToWide(gb18030);
}

// The server tree of the full fixture list, as the main window builds it: groups in list order with their
// colour pairs as item data, servers under their groups with the mark of "new" servers.
class GroupTree : public ::testing::Test {
protected:
    void SetUp() override {
        TiXmlDocument document;
        ASSERT_TRUE(ParseServerListText(document, testsupport::FullServerList().Text()));
        LauncherConfig config;
        std::string official, testOfficial, skipped;
        std::vector<LoginSvrInfo> testServers;
        ASSERT_TRUE(ParseServerListXml(&document, config, root, groups, official, testOfficial, servers, testServers,
                                       skipped));
        tree.Create(L"SysTreeView32", L"", kTreeStyle, MakeRect(10, 10, 240, 200), &backdrop, 300);
        tree.SetColor(CGdipTreeCtrl::kGroupText, kGroupWhite);
        tree.SetColor(CGdipTreeCtrl::kLeafText, kLeafCyan);
        tree.SetColor(CGdipTreeCtrl::kSelectedText, 0xFFFFD8);
        tree.SetColor(CGdipTreeCtrl::kSelectionBar, 0x6B2408);
        tree.SetColor(CGdipTreeCtrl::kLines, 0xB5D3DE);
        // The index is the mark number stored as a server's item data; InsertServer stores 1 for
        // new servers and 0 for the rest.
        tree.m_MarkImages[1] = std::make_unique<CGdiPlusBmp>();
        ASSERT_TRUE(LoadSkinImage(tree.m_MarkImages[1].get(), kMarkNewImage));
        // A parent has to come before its children in the list, since its treeItem is read when a
        // child is inserted. Groups without a parent, or directly below root, go to the top level.
        for (SvrGroupNode& group : groups) {
            const HTREEITEM parent = group.parent && group.parent != &root
                                         ? static_cast<SvrGroupNode*>(group.parent)->treeItem
                                         : TVI_ROOT;
            group.treeItem = tree.InsertItem(group.name, parent);
            // The tree gets a bare pointer to the pair, so the pair has to stay in place while the
            // tree paints.
            tree.SetItemData(group.treeItem, reinterpret_cast<DWORD_PTR>(group.colors ? group.colors->data() : nullptr));
            byId[group.id] = group.treeItem;
        }
        // The group number is text here and is turned into the map's int key; a server whose group
        // is not in the map gets no item.
        for (LoginSvrInfo& server : servers)
            if (auto it = byId.find(std::atoi(server.groupid.c_str())); it != byId.end())
                InsertServer(it->second, &server);
        // Expanding waits until the servers are in, because an item without children has nothing
        // to open.
        for (SvrGroupNode& group : groups)
            if (group.expand)
                tree.Expand(group.treeItem, TVE_EXPAND);
    }

    HTREEITEM InsertServer(HTREEITEM group, LoginSvrInfo* server) {
        server->treeItem = tree.InsertItem(Wide(server->name), group);
        tree.SetItemData(server->treeItem, server->flag == "new" ? 1 : 0);
        return server->treeItem;
    }
    // Walks the tree from the top down, children before siblings, and returns the first item with
    // that text, or null. It follows the item links and not the rows shown, so closed groups are
    // searched too.
    HTREEITEM Find(const std::wstring& text) const {
        for (HTREEITEM item = tree.GetRootItem(); item;) {
            if (tree.GetItemText(item) == text)
                return item;
            if (HTREEITEM child = tree.GetChildItem(item)) {
                item = child;
                continue;
            }
            // Climbs until an ancestor has a next sibling; from the last top-level item the parent
            // is null, which ends the search.
            while (item && !tree.GetNextSiblingItem(item))
                item = tree.GetParentItem(item);
            if (item)
                item = tree.GetNextSiblingItem(item);
        }
        return nullptr;
    }
    // The colours drawn in an item's row of the screen, right of the lines.
    std::set<gui::Argb> RowColours(const gui::Bitmap& screen, HTREEITEM item, int from = 0, int to = 240) const {
        // TRUE asks for the text rectangle alone, so the scan starts at the name or at from,
        // whichever is further right, and stops before to.
        RECT text;
        EXPECT_TRUE(tree.GetItemRect(item, &text, TRUE));
        std::set<gui::Argb> colours;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = std::max(from, static_cast<int>(text.left)); x < to; ++x)
                colours.insert(screen.Pixel(10 + x, 10 + y));
        return colours;
    }

    gui::HeadlessDriver driver;
    Backdrop backdrop{{260, 220}};
    CGdipTreeCtrl tree;
    SvrGroupRoot root;
    SvrGroupList groups;
    std::vector<LoginSvrInfo> servers;
    std::map<int, HTREEITEM> byId;
};

bool Has(const std::set<gui::Argb>& colours, COLORREF colour) {
    return colours.count(gui::FromColorref(colour)) != 0;
}

} // namespace

TEST_F(GroupTree, DrawsGroupsLeavesMarksAndLinesInTheirColours) {
    const HTREEITEM telecom = Find(L"电信区");
    const HTREEITEM dragon = Find(L"龙腾一区");
    const HTREEITEM netcom = Find(L"网通一区");
    ASSERT_TRUE(telecom && dragon && netcom);
    // Items in a closed group have no row to measure, so both groups are opened before the
    // rectangles are taken.
    tree.Expand(byId.at(11), TVE_EXPAND);
    tree.Expand(byId.at(2), TVE_EXPAND);
    tree.SelectItem(netcom);
    tree.SetItemData(netcom, 3); // no mark of that number
    const auto screen = backdrop.Render();
    testsupport::ExpectMatchesReference(*screen, "tree_groups");

    // The group's own pair colours it and every leaf below it; a group without a pair takes colour 0.
    const COLORREF green = RGB(0, 255, 0);
    EXPECT_TRUE(Has(RowColours(*screen, telecom), green));
    EXPECT_TRUE(Has(RowColours(*screen, dragon), green));
    EXPECT_FALSE(Has(RowColours(*screen, dragon), kLeafCyan));
    EXPECT_TRUE(Has(RowColours(*screen, byId.at(2)), kGroupWhite));
    // The selected leaf: the bar under its text, the text in the selected colour.
    const auto selected = RowColours(*screen, netcom);
    EXPECT_TRUE(Has(selected, 0x6B2408));
    EXPECT_FALSE(Has(selected, kLeafCyan));
    // The "new" mark follows the name: the mark picture's colours appear right of the text only there.
    auto afterText = [&](HTREEITEM item) {
        RECT text;
        tree.GetItemRect(item, &text, TRUE);
        return RowColours(*screen, item, text.right, text.right + 24);
    };
    EXPECT_GT(afterText(dragon).size(), 3u) << "mark drawn";
    const auto afterUnmarked = afterText(netcom);
    EXPECT_EQ(afterUnmarked.size(), 1u) << "only the background";
    // Dotted lines in colour 6 and expand boxes filled with colour 1.
    std::set<gui::Argb> all;
    for (int y = 0; y < screen->Height(); ++y)
        for (int x = 0; x < screen->Width(); ++x)
            all.insert(screen->Pixel(x, y));
    EXPECT_TRUE(all.count(gui::FromColorref(0xB5D3DE)));
    EXPECT_FALSE(all.count(0xFF050505)) << "never the colour key";
}

TEST_F(GroupTree, NeverPaintsTheColourKeyEvenWhenAskedTo) {
    // A pair reaches the tree as item data and bypasses SetColor, so painting has to replace the
    // key as well. The array must live until Render is done.
    const COLORREF keyPair[2] = {0x050505, 0x050505};
    tree.SetItemData(byId.at(2), reinterpret_cast<DWORD_PTR>(keyPair));
    tree.Expand(byId.at(2), TVE_EXPAND);
    for (int index : {CGdipTreeCtrl::kBackground, CGdipTreeCtrl::kLines, CGdipTreeCtrl::kBoxFill,
                      CGdipTreeCtrl::kGroupText, CGdipTreeCtrl::kLeafText})
        tree.SetColor(index, 0x050505);
    EXPECT_EQ(tree.GetColor(CGdipTreeCtrl::kBackground), 0x010101u);
    EXPECT_EQ(tree.GetColor(7), 0u);
    const auto screen = backdrop.Render();
    for (int y = 0; y < screen->Height(); ++y)
        for (int x = 0; x < screen->Width(); ++x)
            ASSERT_NE(screen->Pixel(x, y), 0xFF050505u) << x << "," << y;
    EXPECT_EQ(screen->Pixel(10 + 230, 10 + 190), 0xFF010101u) << "the plain background";
}

TEST_F(GroupTree, FoldGroupSwitchesBetweenAllListedServersAndTheFirst) {
    const HTREEITEM fold = byId.at(2);
    while (HTREEITEM child = tree.GetChildItem(fold))
        tree.DeleteItem(child);
    // The vector has its final size before addresses are taken: m_FoldList keeps pointers to its
    // elements, and growth could move them.
    std::vector<LoginSvrInfo> listed(3, servers.front());
    listed[0].name = WideToGb18030(L"一号");
    listed[1].name = WideToGb18030(L"二号");
    listed[2].name = WideToGb18030(L"三号");
    for (LoginSvrInfo& server : listed) {
        tree.m_FoldList.push_back(&server);
        InsertServer(fold, &server);
    }
    // m_bShowAll has to agree with the children just inserted, since a click switches from that
    // state to the other one.
    tree.m_hFoldItem = fold;
    tree.m_bShowAll = true;
    // The tree calls this to put listed servers back, so they get the same text and mark as the
    // fixture's own items.
    tree.m_fnInsertChild = [this](CGdipTreeCtrl&, HTREEITEM parent, LoginSvrInfo* server) { InsertServer(parent, server); };
    tree.Expand(fold, TVE_EXPAND);
    auto children = [&] {
        std::vector<std::wstring> names;
        for (HTREEITEM child = tree.GetChildItem(fold); child; child = tree.GetNextSiblingItem(child))
            names.push_back(tree.GetItemText(child));
        return names;
    };
    // Clicking the expand box: the box sits left of the text, one small-icon width.
    RECT text;
    ASSERT_TRUE(tree.GetItemRect(fold, &text, TRUE));
    const POINT box{10 + text.left - 8, 10 + (text.top + text.bottom) / 2};
    // A plain tree would close the group here. The fold group stays open and its children are cut
    // to the first listed server; the next click brings all three back.
    driver.Click(box);
    EXPECT_EQ(children(), std::vector<std::wstring>{L"一号"});
    EXPECT_TRUE(tree.GetItemState(fold, TVIS_EXPANDED) & TVIS_EXPANDED);
    driver.Click(box);
    EXPECT_EQ(children(), (std::vector<std::wstring>{L"一号", L"二号", L"三号"}));
    EXPECT_TRUE(tree.GetItemState(fold, TVIS_EXPANDED) & TVIS_EXPANDED);
    testsupport::ExpectMatchesReference(*backdrop.Render(), "tree_fold_all");

    // With one listed server there is no box and a collapse is refused.
    tree.m_FoldList.resize(1);
    EXPECT_FALSE(tree.Expand(fold, TVE_COLLAPSE));
    EXPECT_TRUE(tree.GetItemState(fold, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(GroupTree, ClicksSelectOnTheTextAndToolTipsComeFromTheOwner) {
    const HTREEITEM dragon = Find(L"龙腾一区");
    tree.Expand(byId.at(11), TVE_EXPAND);
    RECT text;
    ASSERT_TRUE(tree.GetItemRect(dragon, &text, TRUE));
    driver.Click({10 + text.left + 3, 10 + text.top + 3});
    EXPECT_EQ(tree.GetSelectedItem(), dragon);

    TOOLINFOW info;
    const POINT onText{text.left + 3, text.top + 3};
    EXPECT_EQ(tree.OnToolHitTest(onText, &info), reinterpret_cast<intptr_t>(dragon));
    RECT row;
    tree.GetItemRect(dragon, &row, FALSE);
    EXPECT_EQ(info.rect, row) << "the tool covers the whole row";
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACKW);
    EXPECT_EQ(tree.OnToolHitTest({5, 199}, &info), -1) << "below the last row";

    tree.m_pfnToolTip = [](CGdipTreeCtrl& t, HTREEITEM item, uintptr_t user) {
        return t.GetItemText(item) + std::wstring(user, L'长');
    };
    tree.m_ToolTipUser = 100;
    // The request below names no item, so the pointer is first moved over the row the tip is for.
    driver.MoveMouse({10 + text.left + 3, 10 + text.top + 3});
    NMTTDISPINFOW request;
    request.hdr.code = TTN_NEEDTEXTW;
    tree.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
    // The owner's text is 4 + 100 = 104 characters. The tip keeps the name and 75 more, and these
    // 79 with the terminator fill the 80 characters of NMTTDISPINFOW's own buffer.
    EXPECT_EQ(std::wstring(request.lpszText), (L"龙腾一区" + std::wstring(75, L'长'))) << "cut to 79 characters";
}
