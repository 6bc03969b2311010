// The drop-down list of a combo box, driven headless through the input path: opened and chosen by mouse and by
// keys, closed without a choice in every other way, placed under or over the combo box, scrolled when long and
// drawn in the combo box's colours.
#include "platform/gui/controls/ComboDropList.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A window that records its combo box's notifications and, as the registration form does, takes Enter and
// Escape before they are dispatched.
class Form : public CWnd {
public:
    Form() {
        m_background = RGB(240, 240, 240);
        m_map.On(WM_COMMAND, [this](WPARAM wParam, LPARAM) {
            const UINT code = HIWORD(wParam);
            events.push_back(code);
            // Sampled inside the notification itself, because once the click has been handled the
            // list is open either way and the order could no longer be told.
            if (code == CBN_DROPDOWN)
                listShownAtDropDown = ShownList() != nullptr;
            return 0;
        });
    }
    ~Form() override { DestroyWindow(); }

    static CWnd* ShownList() {
        // The list is a top-level window of its own, not a child of the form, so it is looked up
        // by class name; a list that exists but is hidden counts as closed.
        for (CWnd* top : gui::TopLevelWindows())
            if (top->GetClassName() == L"ComboLBox" && top->IsWindowVisible())
                return top;
        return nullptr;
    }

    std::vector<UINT> events;
    bool listShownAtDropDown = false;
    int keysTaken = 0;

protected:
    // TRUE swallows the key before it is dispatched. The count therefore shows whether an open
    // list got Enter and Escape ahead of the form.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
            ++keysTaken;
            return TRUE;
        }
        return FALSE;
    }
};

// One form fills the headless screen from (0, 0), so places inside the form are also screen
// places. Tests build the combo box with Make, act through the driver or Press, then read the
// notifications the form recorded.
class ComboDropList : public ::testing::Test {
protected:
    ComboDropList() { form.CreateEx(0, L"form", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 400, 300), nullptr, 0); }

    // The combo box (made anew) with `entries` entries, the first selected, and the focus.
    void Make(DWORD style, int entries, RECT place = MakeRect(20, 20, 150, 22)) {
        // A table of cases calls this repeatedly with different styles, so the old box is emptied
        // and destroyed before one is created with the new style.
        if (combo.m_hWnd) {
            combo.ResetContent();
            combo.DestroyWindow();
        }
        combo.CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | style, place, &form, 1019);
        for (int i = 0; i < entries; ++i)
            combo.AddString(L"条目 " + std::to_wstring(i));
        combo.SetCurSel(0);
        combo.SetFocus();
        driver.PumpUntilIdle();
    }
    // In screen coordinates; an empty rectangle when no list is shown.
    RECT ListRect() {
        RECT r{};
        if (CWnd* list = Form::ShownList())
            list->GetWindowRect(&r);
        return r;
    }
    // Needs an open list, as does RowCentre: the shown window is used without a null check.
    int Highlight() { return static_cast<int>(Form::ShownList()->SendMessage(LB_GETCURSEL)); }
    // The middle of the list's row `row` as it shows now.
    POINT RowCentre(int row) {
        const RECT r = ListRect();
        const int height = static_cast<int>(Form::ShownList()->SendMessage(LB_GETITEMHEIGHT));
        // The 1 skips the list's top border. Rows count from the first one visible, not from the
        // first entry: with rows 20 high and the list's top at 42, row 3 gives 42 + 1 + 60 + 10 =
        // 113.
        return {r.left + r.Width() / 2, r.top + 1 + row * height + height / 2};
    }
    // Sends only the key going down, then pumps, so whatever the key posted is handled before the
    // caller looks.
    void Press(UINT key, bool alt = false) {
        gui::InputEvent event{gui::InputEvent::Kind::KeyDown};
        event.key = key;
        event.alt = alt;
        gui::DeliverInput(event);
        driver.PumpUntilIdle();
    }
    // Three separate traces of an open list: the combo box's state, the window, and the mouse
    // capture, which if left behind would draw later clicks to the wrong window.
    bool Closed() { return !combo.GetDroppedState() && !Form::ShownList() && !CWnd::GetCapture(); }

    // Members are destroyed in reverse order: the combo box, then its parent form, then the driver
    // that both run on.
    gui::HeadlessDriver driver{{400, 300}};
    Form form;
    CComboBox combo;
};

TEST_F(ComboDropList, ChosenByMouseWithItsNotificationsInOrder) {
    Make(CBS_DROPDOWNLIST, 5);
    driver.Click(gui::HeadlessDriver::CentreOf(combo));
    ASSERT_NE(Form::ShownList(), nullptr);
    EXPECT_FALSE(form.listShownAtDropDown) << "CBN_DROPDOWN comes before the list opens";
    EXPECT_EQ(form.events, std::vector<UINT>{CBN_DROPDOWN});
    // The box's bottom is 20 + 22 = 42. The height is taken from the list itself, so only place
    // and width are tested.
    EXPECT_EQ(ListRect(), MakeRect(20, 42, 150, ListRect().Height())) << "under the combo box, as wide";
    EXPECT_EQ(Highlight(), 0);

    driver.MoveMouse(RowCentre(3));
    EXPECT_EQ(Highlight(), 3) << "the pointer highlights the entry under it";
    driver.Click(RowCentre(3));
    EXPECT_EQ(combo.GetCurSel(), 3);
    EXPECT_EQ(combo.GetWindowText(), L"条目 3");
    EXPECT_EQ(form.events, (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}));
    EXPECT_TRUE(Closed());

    // The actions are lambdas because a row has a place only while the list is open, which is
    // after this table is built.
    const struct {
        const char* what;
        std::function<void()> act;
    } closings[] = {
        {"the entry already chosen", [&] { driver.Click(RowCentre(3)); }},
        {"a click outside the list", [&] { driver.Click({300, 250}); }},
        {"a click on the combo box", [&] { driver.Click(gui::HeadlessDriver::CentreOf(combo)); }},
        {"a right click outside", [&] { driver.Click({300, 250}, true); }},
    };
    for (const auto& closing : closings) {
        form.events.clear();
        driver.Click(gui::HeadlessDriver::CentreOf(combo));
        // Highlights entry 1 while 3 stays selected, so a close that wrongly took over the
        // highlight would show as selection 1.
        driver.MoveMouse(RowCentre(1));
        closing.act();
        // A single CBN_DROPDOWN also proves that the click on the combo box closes the list
        // without opening it again.
        EXPECT_EQ(form.events, (std::vector<UINT>{CBN_DROPDOWN, CBN_CLOSEUP})) << closing.what;
        EXPECT_EQ(combo.GetCurSel(), 3) << closing.what;
        EXPECT_TRUE(Closed()) << closing.what;
    }
}

TEST_F(ComboDropList, KeysOpenMoveChooseAndCloseIt) {
    struct Key {
        UINT key;
        bool alt = false;
    };
    // Each case starts at entry 0 of 5. In the third, Home returns to 0, Up stays there and Down
    // reaches 1, which F4 chooses; one CBN_SELCHANGE in all, so moving the highlight notifies
    // nobody. With the list closed each move chooses at once: Down gives 1, Page Down stops at the
    // last entry, 4, hence two notifications.
    const struct {
        const char* what;
        DWORD style;
        std::vector<Key> keys;
        int chosen;
        std::vector<UINT> events;
    } cases[] = {
        {"F4 opens, Down and Enter choose", CBS_DROPDOWNLIST, {{VK_F4}, {VK_DOWN}, {VK_DOWN}, {VK_RETURN}}, 2,
         {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}},
        {"Alt+Down opens, End and Alt+Up choose", CBS_DROPDOWNLIST, {{VK_DOWN, true}, {VK_END}, {VK_UP, true}}, 4,
         {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}},
        {"Page Down, Home and Up move the highlight, F4 chooses", CBS_DROPDOWN,
         {{VK_F4}, {VK_NEXT}, {VK_HOME}, {VK_UP}, {VK_DOWN}, {VK_F4}}, 1, {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}},
        {"Escape closes without a choice", CBS_DROPDOWNLIST, {{VK_F4}, {VK_DOWN}, {VK_ESCAPE}}, 0,
         {CBN_DROPDOWN, CBN_CLOSEUP}},
        {"closed, Down and Page Down choose at once", CBS_DROPDOWNLIST, {{VK_DOWN}, {VK_NEXT}}, 4,
         {CBN_SELCHANGE, CBN_SELCHANGE}},
        {"closed, Up on the first entry changes nothing", CBS_DROPDOWNLIST, {{VK_UP}, {VK_HOME}}, 0, {}},
        {"closed, with an edit Home and End stay the edit's", CBS_DROPDOWN, {{VK_END}, {VK_HOME}}, 0, {}},
    };
    for (const auto& c : cases) {
        // Cleared before Make, so the expected events also require that rebuilding the box and
        // selecting its first entry from code send no notification.
        form.events.clear();
        form.keysTaken = 0;
        Make(c.style, 5);
        for (const Key& key : c.keys)
            Press(key.key, key.alt);
        EXPECT_EQ(combo.GetCurSel(), c.chosen) << c.what;
        EXPECT_EQ(form.events, c.events) << c.what;
        EXPECT_EQ(form.keysTaken, 0) << c.what << ": Enter and Escape of the open list reached the form";
        EXPECT_TRUE(Closed()) << c.what;
    }
    // Closed, Enter and Escape are the form's again.
    Press(VK_RETURN);
    Press(VK_ESCAPE);
    // The last case left the count at 0, so 2 means each key reached the form exactly once.
    EXPECT_EQ(form.keysTaken, 2);
}

TEST_F(ComboDropList, ClosesWithoutAChoiceWhenItCanNoLongerBeUsed) {
    Make(CBS_DROPDOWNLIST, 5);
    CComboBox other;
    other.CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, MakeRect(200, 20, 150, 22), &form, 7);
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"the focus moves on", [&] { other.SetFocus(); }},
        {"its window hides", [&] { form.ShowWindow(SW_HIDE); }},
        {"its window is minimised", [&] { form.ShowWindow(SW_MINIMIZE); }},
        {"its entries change", [&] { combo.AddString(L"新条目"); }},
        {"it is disabled", [&] { combo.EnableWindow(FALSE); }},
        {"another window takes the mouse", [&] { other.SetCapture(); }},
    };
    for (const auto& c : cases) {
        // Undoes what an earlier case left behind (a hidden or minimised form, a disabled box, the
        // mouse held by the other box), any of which could keep the click from opening the list.
        form.ShowWindow(SW_SHOW);
        combo.EnableWindow(TRUE);
        ReleaseCapture();
        driver.Click(gui::HeadlessDriver::CentreOf(combo));
        ASSERT_TRUE(combo.GetDroppedState()) << c.what;
        // Cleared after opening, so that only what the close sends is compared.
        form.events.clear();
        c.act();
        driver.PumpUntilIdle();
        // The form records codes from both combo boxes without looking at the id, so this also
        // shows that the other one sent nothing.
        EXPECT_EQ(form.events, std::vector<UINT>{CBN_CLOSEUP}) << c.what;
        EXPECT_FALSE(combo.GetDroppedState()) << c.what;
        EXPECT_EQ(Form::ShownList(), nullptr) << c.what;
    }
}

TEST_F(ComboDropList, LongListScrollsAndGoesWhereThereIsRoom) {
    // Near the bottom of the screen: 40 entries fit neither under nor over the combo box.
    Make(CBS_DROPDOWNLIST, 40, MakeRect(20, 200, 150, 22));
    driver.Click(gui::HeadlessDriver::CentreOf(combo));
    const RECT list = ListRect();
    // The box spans 200 to 222 on a screen 300 high: 78 pixels below it against 200 above.
    EXPECT_EQ(list.bottom, 200) << "over the combo box, where there is more room";
    EXPECT_GE(list.top, 0);
    CWnd& shown = *Form::ShownList();
    // The 2 is the border, one pixel at the top and one at the bottom.
    EXPECT_EQ((list.Height() - 2) % static_cast<int>(shown.SendMessage(LB_GETITEMHEIGHT)), 0) << "whole entries";
    Press(VK_END);
    EXPECT_EQ(Highlight(), 39);
    EXPECT_GT(shown.SendMessage(LB_GETTOPINDEX), 0) << "scrolled to show the last entry";
    // Twenty wheel notches of 120 each, upwards; the scroll must stop at entry 0.
    driver.Scroll(RowCentre(0), 120 * 20);
    EXPECT_EQ(shown.SendMessage(LB_GETTOPINDEX), 0) << "the wheel scrolls it back";
    // Row 2 is entry 2 only because the list is back at its top.
    driver.Click(RowCentre(2));
    EXPECT_EQ(combo.GetCurSel(), 2);
}

TEST(DropListRect, UnderOverOrWhereThereIsMoreRoom) {
    const RECT work = MakeRect(0, 0, 800, 600);
    // Rows are 20 high plus 2 for the border. Nine need 182, but 600 - 522 leaves 78, so the list
    // goes above, at 318. Thirty need 602: below there is 328, above 250, so it stays below with
    // (328 - 2) / 20 = 16 whole rows. At the right edge it shifts left to 800 - 160 = 640 and
    // keeps its width.
    const struct {
        const char* what;
        RECT combo;
        int rows;
        RECT expected;
    } cases[] = {
        {"room below", MakeRect(100, 100, 160, 22), 5, MakeRect(100, 122, 160, 5 * 20 + 2)},
        {"no room below", MakeRect(100, 500, 160, 22), 9, MakeRect(100, 500 - 182, 160, 182)},
        {"room on neither side: the larger, whole rows", MakeRect(100, 250, 160, 22), 30,
         MakeRect(100, 272, 160, 16 * 20 + 2)},
        {"past the right edge", MakeRect(700, 100, 160, 22), 2, MakeRect(640, 122, 160, 42)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropListRect(c.combo, c.rows, 20, work), c.expected) << c.what;
}

TEST_F(ComboDropList, DrawnInTheComboBoxsColours) {
    Make(CBS_DROPDOWNLIST, 5);
    const gui::FieldColours dark{0xFF0E1119, 0xFFDEE4F0, 0xFF4E5874};
    combo.SetFieldColours(dark);
    driver.Click(gui::HeadlessDriver::CentreOf(combo));
    driver.MoveMouse(RowCentre(2));
    const auto screen = driver.Screenshot();
    const RECT list = ListRect();
    EXPECT_EQ(screen->Pixel(list.left, list.top + 10), dark.frame);
    // Three pixels in from the right edge is inside the frame and beyond the short entry text, so
    // the bare fill is read. Row 0 is still the selected entry, yet only the row under the pointer
    // is drawn highlighted, in the standard selection colour rather than one of the box's own.
    EXPECT_EQ(screen->Pixel(list.right - 3, RowCentre(0).y), dark.fill);
    EXPECT_EQ(screen->Pixel(list.right - 3, RowCentre(2).y), gui::LightControls().selectionFill)
        << "the highlighted entry";
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        screen->SavePng(std::filesystem::path(folder) / "combo_drop_list.png");
}

} // namespace
