// The scroll bars and the keys of the controls that scroll: the bar's parts and its thumb drag, the tree's
// keyboard interface, and the read-only multi-line view's caret keys and bars.
#include "platform/gui/controls/RichEdit.h"
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/controls/TreeCtrl.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A plain parent window that records its controls' notifications and scroll messages.
class ScrollHost : public CWnd {
public:
    ScrollHost(SIZE size) {
        m_map.On(WM_NOTIFY, [this](WPARAM, LPARAM lParam) -> LRESULT {
            const auto* header = reinterpret_cast<NMHDR*>(lParam);
            notifications.push_back(header->code);
            return header->code == TVN_SELCHANGINGW ? refuseSelection : 0;
        });
        m_map.On(WM_VSCROLL, [this](WPARAM wParam, LPARAM) {
            scrolls.push_back({LOWORD(wParam), HIWORD(wParam)});
            return 0;
        });
        CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, size.cx, size.cy), nullptr, 0);
    }
    ~ScrollHost() override { DestroyWindow(); }
    std::vector<UINT> notifications;
    std::vector<std::pair<WORD, WORD>> scrolls;
    LRESULT refuseSelection = 0;
};

// Keeps a picture of the window in $LAUNCHER_GUI_SNAPSHOTS when it is set.
void KeepScrollPicture(CWnd& window, const char* name) {
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        gui::HeadlessDriver::SaveWindow(window, std::filesystem::path(folder) / name);
}

const char* PartName(gui::ScrollPart part) {
    switch (part) {
    case gui::ScrollPart::Nowhere:
        return "nowhere";
    case gui::ScrollPart::LineUp:
        return "line up";
    case gui::ScrollPart::PageUp:
        return "page up";
    case gui::ScrollPart::Thumb:
        return "thumb";
    case gui::ScrollPart::PageDown:
        return "page down";
    case gui::ScrollPart::LineDown:
        return "line down";
    }
    return "?";
}

} // namespace

TEST(ScrollBar, PartsFollowTheRangePageAndPosition) {
    // A bar 215 pixels long: arrows of 15 at each end leave a track from 15 to 200.
    const RECT area = MakeRect(0, 0, gui::kScrollBarThickness, 215);
    const struct {
        int pos;
        UINT page;
        int y;
        gui::ScrollPart part;
    } cases[] = {
        {0, 10, 5, gui::ScrollPart::LineUp},
        {0, 10, 20, gui::ScrollPart::Thumb},  // the thumb starts the track: 15 to 33 (a tenth of it)
        {0, 10, 40, gui::ScrollPart::PageDown},
        {0, 10, 205, gui::ScrollPart::LineDown},
        {90, 10, 100, gui::ScrollPart::PageUp}, // the last page: the thumb ends the track
        {90, 10, 195, gui::ScrollPart::Thumb},
        {45, 10, 105, gui::ScrollPart::Thumb},  // half way
        {0, 200, 190, gui::ScrollPart::Thumb}, // a page longer than the range: the thumb fills the track
        {0, 10, 300, gui::ScrollPart::Nowhere},
    };
    for (const auto& c : cases) {
        gui::ScrollBarPart bar(true);
        SCROLLINFO info;
        info.nMax = 99;
        info.nPage = c.page;
        info.nPos = c.pos;
        bar.Layout(area, info);
        EXPECT_STREQ(PartName(bar.HitTest({7, c.y})), PartName(c.part)) << "pos " << c.pos << " y " << c.y;
    }
    // Too short for a thumb: the arrows share the length and the bar still answers.
    gui::ScrollBarPart shortBar(false);
    SCROLLINFO info;
    info.nMax = 99;
    info.nPage = 10;
    shortBar.Layout(MakeRect(0, 0, 20, gui::kScrollBarThickness), info);
    EXPECT_TRUE(shortBar.Thumb().IsEmpty());
    EXPECT_STREQ(PartName(shortBar.HitTest({2, 5})), "line up");
    EXPECT_STREQ(PartName(shortBar.HitTest({18, 5})), "line down");
    EXPECT_EQ(shortBar.PositionAt(5), 0);
}

TEST(ScrollBar, ControlPagesStepsAndDragsItsThumbWithTheMouseHeld) {
    gui::HeadlessDriver driver({400, 400});
    ScrollHost host({100, 300});
    CScrollBar bar;
    bar.CreateEx(0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE | SBS_VERT, MakeRect(80, 0, gui::kScrollBarThickness, 215),
                 &host, 30);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 99;
    info.nPage = 10;
    info.nPos = 500;
    bar.SetScrollInfo(&info);
    EXPECT_EQ(bar.GetScrollPos(), 90); // the last page starts at 90
    bar.SetScrollPos(50);
    driver.Click({87, 5});   // the up arrow
    driver.Click({87, 20});  // the track above the thumb
    driver.Click({87, 198}); // below it
    driver.Click({87, 210}); // the down arrow
    EXPECT_EQ(host.scrolls, (std::vector<std::pair<WORD, WORD>>{
                                {SB_LINEUP, 0}, {SB_PAGEUP, 0}, {SB_PAGEDOWN, 0}, {SB_LINEDOWN, 0}}));

    // The thumb (at 50: from 15 + 167 * 50 / 90 = 107) dragged far below the bar, past the window: the mouse stays
    // with the bar until the release, which ends at the last position.
    host.scrolls.clear();
    driver.Drag({87, 110}, {87, 390});
    ASSERT_GE(host.scrolls.size(), 3u);
    EXPECT_EQ(host.scrolls.back(), (std::pair<WORD, WORD>{SB_ENDSCROLL, 0}));
    EXPECT_EQ(host.scrolls[host.scrolls.size() - 2], (std::pair<WORD, WORD>{SB_THUMBPOSITION, 90}));
    EXPECT_EQ(host.scrolls.front().first, SB_THUMBTRACK);
    EXPECT_EQ(bar.GetScrollPos(), 90);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    driver.Drag({87, 190}, {87, -50});
    EXPECT_EQ(bar.GetScrollPos(), 0);
}

namespace {

// A tree of 40 rows when open, 5 shown at once (90 pixels of 18-pixel rows, 200 wide):
//   东区 (30 servers 东1..东30), 西区 (西1, 西2), 南区 (folded: 南一 with 南一甲 below it).
struct KeyTree {
    KeyTree() {
        tree.CreateEx(0, L"SysTreeView32", L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, MakeRect(0, 0, 200, 90), &host,
                      1);
        for (const wchar_t* name : {L"东区", L"西区", L"南区"})
            groups.push_back(tree.InsertItem(name));
        for (int i = 1; i <= 30; ++i)
            tree.InsertItem(L"东" + std::to_wstring(i), groups[0]);
        tree.InsertItem(L"西1", groups[1]);
        tree.InsertItem(L"西2", groups[1]);
        tree.InsertItem(L"南一甲", tree.InsertItem(L"南一", groups[2]));
        tree.Expand(groups[1], TVE_EXPAND);
        tree.SetFocus();
    }
    std::wstring Selected() const { return tree.GetItemText(tree.GetSelectedItem()); }
    gui::HeadlessDriver driver{SIZE{400, 300}};
    ScrollHost host{SIZE{300, 200}};
    CTreeCtrl tree;
    std::vector<HTREEITEM> groups;
};

bool InView(CTreeCtrl& tree, HTREEITEM item) {
    RECT row;
    return tree.GetItemRect(item, &row, FALSE) && row.top >= 0 && row.bottom <= 90;
}

} // namespace

// The tree's keys as the desktop's tree has them, one after the other from no selection.
TEST(TreeCtrl, KeysWalkFoldAndUnfoldTheTree) {
    KeyTree t;
    const auto isOpen = [&](HTREEITEM item) { return t.tree.GetItemState(item, TVIS_EXPANDED) != 0; };
    const struct {
        UINT key;
        std::initializer_list<UINT> held;
        std::wstring selected;
        bool eastOpen, westOpen, southOpen;
    } steps[] = {
        {VK_DOWN, {}, L"东区", false, true, false}, // nothing selected: the first row
        {VK_RIGHT, {}, L"东区", true, true, false}, // unfolds
        {VK_RIGHT, {}, L"东1", true, true, false},  // then goes to the first child
        {VK_NEXT, {}, L"东5", true, true, false},   // a page is the rows shown less one
        {VK_DOWN, {}, L"东6", true, true, false},
        {VK_END, {}, L"南区", true, true, false},
        {VK_UP, {}, L"西2", true, true, false},
        {VK_LEFT, {}, L"西区", true, true, false},   // a leaf goes to its parent
        {VK_LEFT, {}, L"西区", true, false, false},  // an open group folds
        {VK_LEFT, {}, L"西区", true, false, false},  // a folded top group stays
        {VK_PRIOR, {}, L"东27", true, false, false},
        {VK_HOME, {}, L"东区", true, false, false},
        {VK_SUBTRACT, {}, L"东区", false, false, false},
        {VK_ADD, {}, L"东区", true, false, false},
        {VK_UP, {}, L"东区", true, false, false}, // the first row stays
        {VK_END, {}, L"南区", true, false, false},
        {VK_MULTIPLY, {}, L"南区", true, false, true}, // unfolds everything below
        {VK_END, {}, L"南一甲", true, false, true},
        {VK_BACK, {}, L"南一", true, false, true},
        {'X', {}, L"南一", true, false, true}, // not a tree key
    };
    for (const auto& step : steps) {
        t.driver.PressKey(step.key, step.held);
        SCOPED_TRACE(step.key);
        EXPECT_EQ(t.Selected(), step.selected);
        EXPECT_TRUE(InView(t.tree, t.tree.GetSelectedItem()));
        EXPECT_EQ(isOpen(t.groups[0]), step.eastOpen);
        EXPECT_EQ(isOpen(t.groups[1]), step.westOpen);
        EXPECT_EQ(isOpen(t.groups[2]), step.southOpen);
    }
    const HTREEITEM southOne = t.tree.GetChildItem(t.groups[2]);
    EXPECT_TRUE(isOpen(southOne)); // '*' opened the group below too
}

// A key selects as a click does: the parent sees the same notifications and may refuse the change.
TEST(TreeCtrl, KeysNotifyAsClicksDoAndCanBeRefused) {
    KeyTree t;
    t.tree.SelectItem(t.groups[1]);
    t.host.notifications.clear();
    t.driver.PressKey(VK_DOWN);
    EXPECT_EQ(t.Selected(), L"西1");
    EXPECT_EQ(t.host.notifications, (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    t.host.refuseSelection = 1;
    t.driver.PressKey(VK_DOWN);
    EXPECT_EQ(t.Selected(), L"西1");
    t.host.refuseSelection = 0;
    // A folding key asks the parent as a click on the box does.
    t.host.notifications.clear();
    t.driver.PressKey(VK_LEFT);
    t.driver.PressKey(VK_LEFT);
    EXPECT_EQ(t.host.notifications, (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_ITEMEXPANDINGW,
                                                        TVN_ITEMEXPANDEDW}));
}

// The tree's own bar: shown only while rows are hidden, clicked and dragged, never touching the selection.
TEST(TreeCtrl, ScrollBarShowsWhileRowsAreHiddenAndScrollsByMouse) {
    KeyTree t;
    const int barX = 200 - gui::kScrollBarThickness / 2;
    // Folded, the tree has 5 rows of 18 pixels: they fit, and there is no bar.
    t.tree.Expand(t.groups[1], TVE_COLLAPSE);
    EXPECT_TRUE(t.tree.VerticalBar().Area().IsEmpty());
    t.tree.Expand(t.groups[0], TVE_EXPAND);
    t.tree.SelectItem(t.tree.GetChildItem(t.groups[0]));
    t.host.notifications.clear();
    UINT flags = 0;
    EXPECT_EQ(t.tree.HitTest({barX, 40}, &flags), nullptr); // the bar is no part of any row
    RECT row;
    ASSERT_TRUE(t.tree.GetItemRect(t.groups[0], &row, FALSE));
    EXPECT_EQ(row.right, 200 - gui::kScrollBarThickness);

    t.driver.Click({barX, 85}); // the down arrow
    EXPECT_EQ(t.tree.GetScrollRow(), 1);
    t.driver.Click({barX, 60}); // the track below the thumb: a page of 5 rows
    EXPECT_EQ(t.tree.GetScrollRow(), 6);
    t.driver.Click({barX, 5}); // the up arrow
    EXPECT_EQ(t.tree.GetScrollRow(), 5);
    KeepScrollPicture(t.host, "tree_scroll_bar.png");
    // The thumb dragged to the end and beyond shows the last rows.
    RECT thumb = t.tree.VerticalBar().Thumb();
    t.driver.Drag({barX, (thumb.top + thumb.bottom) / 2}, {barX, 250});
    EXPECT_EQ(t.tree.GetScrollRow(), 33 - 5);
    EXPECT_TRUE(InView(t.tree, t.groups[2]));
    thumb = t.tree.VerticalBar().Thumb();
    t.driver.Drag({barX, (thumb.top + thumb.bottom) / 2}, {barX, -100});
    EXPECT_EQ(t.tree.GetScrollRow(), 0);
    // The bar neither selects, nor reports clicks on items.
    EXPECT_EQ(t.Selected(), L"东1");
    EXPECT_TRUE(t.host.notifications.empty());
}

namespace {

// A read-only report of 40 numbered lines with both bars allowed, 300 by 160 pixels.
struct Report {
    Report() {
        view.CreateEx(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY,
                      MakeRect(0, 0, 300, 160), &host, 60);
        std::wstring text;
        for (int i = 1; i <= 40; ++i)
            text += L"第" + std::to_wstring(i) + L"行 检测\r\n";
        text += L"检测结束";
        view.SetWindowText(text);
    }
    int First() const { return view.GetFirstVisibleLine(); }
    std::wstring Selection() const {
        int start = 0, end = 0;
        view.GetSel(start, end);
        return view.GetWindowText().substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    }
    // Whether the view shows its last page: one more line down changes nothing.
    bool AtEnd() {
        const int first = First();
        view.SendMessage(WM_VSCROLL, SB_LINEDOWN);
        const bool end = First() == first;
        view.LineScroll(first - First());
        return end;
    }
    gui::HeadlessDriver driver{SIZE{400, 300}};
    ScrollHost host{SIZE{320, 200}};
    CRichEditCtrl view;
};

} // namespace

TEST(RichEdit, ReadOnlyReportScrollsAndSelectsByKeysAfterAClick) {
    Report r;
    r.driver.Click({100, 10}); // into the first line
    EXPECT_EQ(CWnd::GetFocus(), &r.view);
    r.driver.PressKey(VK_END, {VK_CONTROL});
    EXPECT_TRUE(r.AtEnd());
    EXPECT_GT(r.First(), 25);
    r.driver.PressKey(VK_HOME, {VK_CONTROL});
    EXPECT_EQ(r.First(), 0);
    r.driver.PressKey(VK_NEXT);
    const int page = r.First();
    EXPECT_GT(page, 3);
    r.driver.PressKey(VK_NEXT);
    EXPECT_EQ(r.First(), 2 * page);
    r.driver.PressKey(VK_PRIOR);
    EXPECT_EQ(r.First(), page);
    // The caret walks down past the last line shown and the view follows it.
    r.driver.PressKey(VK_HOME, {VK_CONTROL});
    for (int i = 0; i < 20; ++i)
        r.driver.PressKey(VK_DOWN);
    EXPECT_GT(r.First(), 0);
    EXPECT_LE(r.First(), 20);
    // Shift selects: the whole of line 21 and its line end, then back a character.
    r.driver.PressKey(VK_HOME);
    r.driver.PressKey(VK_DOWN, {VK_SHIFT});
    EXPECT_EQ(r.Selection(), L"第21行 检测\r\n");
    r.driver.PressKey(VK_LEFT, {VK_SHIFT});
    EXPECT_EQ(r.Selection(), L"第21行 检测");
    KeepScrollPicture(r.host, "report_selection.png");
    r.driver.PressKey(VK_END, {VK_CONTROL, VK_SHIFT});
    EXPECT_TRUE(r.Selection().ends_with(L"检测结束"));
    EXPECT_TRUE(r.AtEnd());
    // Read-only: typing changes nothing.
    r.driver.Type(L"x");
    EXPECT_EQ(r.view.GetLineCount(), 41);
    EXPECT_TRUE(r.view.GetWindowText().ends_with(L"检测结束"));
}

TEST(RichEdit, VerticalBarScrollsTheReportByMouse) {
    Report r;
    const int barX = 300 - 1 - gui::kScrollBarThickness / 2;
    r.driver.Click({barX, 160 - 1 - 5}); // the down arrow
    EXPECT_EQ(r.First(), 1);
    r.driver.Click({barX, 5}); // the up arrow
    EXPECT_EQ(r.First(), 0);
    // The thumb (at the top of the track, from 17 on) dragged down past the window, then back up.
    r.driver.Drag({barX, 20}, {barX, 400});
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    r.driver.Drag({barX, 140}, {barX, -100});
    EXPECT_EQ(r.First(), 0);
    r.driver.Click({barX, 120}); // the track below the thumb: a page
    EXPECT_GT(r.First(), 3);
}
