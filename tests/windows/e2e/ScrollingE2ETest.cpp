// The server tree of a long list as a player without a wheel reaches it, in the launcher program on an X server of
// the test's own, driven only through X input: the tree's scroll bar (thumb and arrows) and its keys. Each gesture
// is played on the same windows rendered headless in the test process too; the screen then shows the tree as they
// show it.
#include "LauncherE2E.h"

#include "support/WaitUntil.h"
#include "support/x11/XInput.h"
#include "ui/ReferenceImage.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using testsupport::Crop;

// 300 servers in two open groups: 电信1区..电信150区, then 网通1区..网通150区.
testsupport::ServerListBuilder ManyServers() {
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .GroupsXml(R"(<group id="1" expand="true"><name>电信区</name></group>)"
                   R"(<group id="2" expand="true"><name>网通区</name></group>)")
        .Address("dx1", "127.0.0.1:7000");
    for (int group = 1; group <= 2; ++group)
        for (int i = 1; i <= 150; ++i) {
            const std::string id = std::to_string(group * 1000 + i);
            list.Server((group == 1 ? "电信" : "网通") + std::to_string(i) + "区",
                        {{"id", id}, {"realareaid", id}, {"ip", "dx1"}, {"groupid", std::to_string(group)}});
        }
    return list;
}

const std::wstring kLastServer = L"网通150区";

class ScrollingE2E : public testsupport::LauncherE2E {
protected:
    CGdipTreeCtrl& Tree() { return windows->Main().m_TreeSvrList; }

    HTREEITEM Find(const std::wstring& name) {
        for (HTREEITEM group = Tree().GetRootItem(); group; group = Tree().GetNextSiblingItem(group)) {
            if (Tree().GetItemText(group) == name)
                return group;
            for (HTREEITEM item = Tree().GetChildItem(group); item; item = Tree().GetNextSiblingItem(item))
                if (Tree().GetItemText(item) == name)
                    return item;
        }
        return nullptr;
    }
    // Whether the headless tree shows the item's whole row.
    bool InView(const std::wstring& name) {
        RECT row, client;
        Tree().GetClientRect(&client);
        return Tree().GetItemRect(Find(name), &row, FALSE) && row.top >= 0 && row.bottom <= client.bottom;
    }
    // A point of the tree's client area on the screen.
    POINT OnScreen(POINT client) {
        Tree().ClientToScreen(&client);
        return client;
    }
    POINT Centre(const RECT& rect) { return OnScreen({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}); }

    // Waits until the screen's tree shows what the headless tree shows now; both pictures kept as `name` when it
    // never does.
    bool TreeLooksAsHeadless(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        windows->driver->PumpUntilIdle();
        const auto expected = Crop(*windows->driver->Screenshot(), treeRect);
        std::unique_ptr<gui::Bitmap> shown;
        const bool same = testsupport::WaitUntil(
            [&] {
                const auto screen = Screen();
                if (!screen)
                    return false;
                shown = Crop(*screen, treeRect);
                return testsupport::ReferenceDifference(*shown, *expected) <= testsupport::kReferenceAllowedShare;
            },
            limit);
        if (!same && shown) {
            Save(*shown, name + ".png");
            Save(*expected, name + "_headless.png");
        }
        return same;
    }
    // A click of the left button at a screen point, on the screen and on the headless windows.
    void Click(POINT at) {
        windows->driver->Click(at);
        testsupport::ClickAt(display, at);
    }
    void Drag(POINT from, POINT to) {
        windows->driver->Drag(from, to);
        testsupport::DragFromTo(display, from, to);
    }
    void Key(UINT virtualKey, unsigned long keySym) {
        windows->driver->PressKey(virtualKey);
        testsupport::TypeKeys(display, {}, keySym);
    }

    std::unique_ptr<testsupport::HeadlessLauncherWindows> windows;
    RECT treeRect{};
};

TEST_F(ScrollingE2E, TreeOfAFewHundredServersScrollsByItsBarAndWalksByKeys) {
    testsupport::ServerListBuilder list = ManyServers();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    windows = std::make_unique<testsupport::HeadlessLauncherWindows>(list.Text());
    Tree().GetWindowRect(&treeRect);
    const RECT window = windows->WindowRect();
    const auto mainPicture = Crop(*windows->driver->Screenshot(), window);
    ASSERT_FALSE(InView(kLastServer));
    ASSERT_FALSE(Tree().VerticalBar().Area().IsEmpty());
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
    ASSERT_TRUE(WaitForPicture(*mainPicture, {window.left, window.top}, "e2e_scroll_main_window",
                               {.edge = 24, .slack = 0}));
    ASSERT_TRUE(StartsUpdateDone()) << Output() << Log();

    // The down arrow, clicked until the tree has moved by a row: a click can come before the launcher takes it.
    const POINT downArrow = Centre(Tree().VerticalBar().Arrow(false));
    const POINT upArrow = Centre(Tree().VerticalBar().Arrow(true));
    windows->driver->Click(downArrow);
    ASSERT_EQ(Tree().GetScrollRow(), 1);
    bool moved = false;
    for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
        testsupport::ClickAt(display, downArrow);
        moved = TreeLooksAsHeadless("e2e_tree_one_row_down", std::chrono::seconds(2));
    }
    ASSERT_TRUE(moved) << Log();

    // The thumb dragged down past the tree's end: the last rows, the last server among them.
    const POINT thumb = Centre(Tree().VerticalBar().Thumb());
    Drag(thumb, {thumb.x, treeRect.bottom + 150});
    EXPECT_TRUE(InView(kLastServer));
    EXPECT_TRUE(TreeLooksAsHeadless("e2e_tree_thumb_dragged"));
    SaveScreen("e2e_tree_scrolled_to_the_end.png");
    // Up three rows the last server is out of sight; down three it is back.
    for (int i = 0; i < 3; ++i)
        Click(upArrow);
    EXPECT_FALSE(InView(kLastServer));
    EXPECT_TRUE(TreeLooksAsHeadless("e2e_tree_arrow_up"));
    for (int i = 0; i < 3; ++i)
        Click(downArrow);
    EXPECT_TRUE(InView(kLastServer));
    EXPECT_TRUE(TreeLooksAsHeadless("e2e_tree_arrow_down"));

    // Keys, after a click on a server that gives the tree the focus: to the top, down by pages, to the end (the last
    // server, selected and in view), then to its group and the group folded.
    Click(Centre([&] {
        RECT text;
        Tree().GetItemRect(Tree().GetFirstVisibleItem(), &text, TRUE);
        return text;
    }()));
    Key(VK_HOME, XK_Home);
    EXPECT_EQ(Tree().GetScrollRow(), 0);
    Key(VK_NEXT, XK_Next);
    Key(VK_NEXT, XK_Next);
    Key(VK_DOWN, XK_Down);
    EXPECT_TRUE(TreeLooksAsHeadless("e2e_tree_keys_paged"));
    Key(VK_END, XK_End);
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), kLastServer);
    EXPECT_TRUE(InView(kLastServer));
    EXPECT_TRUE(TreeLooksAsHeadless("e2e_tree_keys_end"));
    Key(VK_LEFT, XK_Left);
    Key(VK_LEFT, XK_Left);
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), L"网通区");
    EXPECT_EQ(Tree().GetItemState(Find(L"网通区"), TVIS_EXPANDED), 0u);
    EXPECT_TRUE(TreeLooksAsHeadless("e2e_tree_keys_folded"));
    EXPECT_TRUE(LauncherRunning());
}

} // namespace
