// The keyboard as top-level windows come and go: a window that comes up takes it (a tool tip never does), and a
// window that hides or closes hands it back to the control that had it in the window below, as the system does,
// and a late notice that a hidden window has the keyboard leaves it there; a modal run gives it back to the control
// that opened it.
// A click on a button that is no tab stop leaves it where it was. A hot key pressed after keys comes after them.
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/controls/ToolTip.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Input.h"
#include "platform/gui/window/Shell.h"
#include "platform/msg/Payload.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kFocusFormTemplate = 9101;
constexpr UINT kFocusBoxTemplate = 9102;
constexpr UINT kFocusEditId = 100;
constexpr UINT kFocusOkId = 101;       // a tab stop
constexpr UINT kFocusMinimiseId = 102; // no tab stop, as a window's own minimise button

class FocusForm : public CDialog {
public:
    using CDialog::CDialog;
    MessageMap& Map() { return m_map; }
};

class ActivationFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogTemplate form;
        form.size = {240, 120};
        form.items = {{L"Edit", kFocusEditId, MakeRect(10, 10, 150, 22), WS_CHILD | WS_VISIBLE | WS_TABSTOP, L""},
                      {L"Button", kFocusOkId, MakeRect(10, 50, 60, 24), WS_CHILD | WS_VISIBLE | WS_TABSTOP, L"OK"},
                      {L"Button", kFocusMinimiseId, MakeRect(170, 10, 24, 24), WS_CHILD | WS_VISIBLE, L"-"}};
        RegisterDialogTemplate(kFocusFormTemplate, form);
        DialogTemplate box;
        box.size = {160, 80};
        RegisterDialogTemplate(kFocusBoxTemplate, box);
        ASSERT_TRUE(form_.Create(kFocusFormTemplate, nullptr));
        form_.ShowWindow(SW_SHOW);
        edit().SetFocus();
    }
    void TearDown() override { form_.DestroyWindow(); }

    CWnd& edit() { return *form_.GetDlgItem(kFocusEditId); }
    // Where the keyboard is: the top-level window holding the focus.
    CWnd* FocusWindow() { return CWnd::GetFocus() ? CWnd::GetFocus()->GetTopLevel() : nullptr; }

    gui::HeadlessDriver driver;
    FocusForm form_{kFocusFormTemplate, nullptr};
};

TEST_F(ActivationFocusTest, ABoxTakesTheKeyboardAndHandsItBackWhenItHidesOrCloses) {
    CDialog box(kFocusBoxTemplate, &form_);
    ASSERT_TRUE(box.Create(kFocusBoxTemplate, &form_));
    box.ShowWindow(SW_SHOW);
    EXPECT_EQ(FocusWindow(), &box);
    driver.Type(L"a");
    EXPECT_EQ(edit().GetWindowText(), L"");

    box.ShowWindow(SW_HIDE);
    EXPECT_EQ(CWnd::GetFocus(), &edit());
    // The desktop's notice that the box has the keyboard, come in after the box hid, takes nothing from the
    // window the player types in.
    box.SendMessage(WM_GUI_ACTIVATED, 0, 0);
    EXPECT_EQ(CWnd::GetFocus(), &edit());
    driver.Type(L"b");
    EXPECT_EQ(edit().GetWindowText(), L"b");

    box.ShowWindow(SW_SHOW);
    EXPECT_EQ(FocusWindow(), &box);
    box.DestroyWindow();
    EXPECT_EQ(CWnd::GetFocus(), &edit());
}

TEST_F(ActivationFocusTest, AWindowWithoutOwnerHandsTheKeyboardToTheWindowBelow) {
    CDialog box(kFocusBoxTemplate, nullptr);
    ASSERT_TRUE(box.Create(kFocusBoxTemplate, nullptr));
    box.ShowWindow(SW_SHOW);
    EXPECT_EQ(FocusWindow(), &box);
    box.DestroyWindow();
    EXPECT_EQ(CWnd::GetFocus(), &edit());
}

TEST_F(ActivationFocusTest, AToolTipNeverTakesTheKeyboard) {
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&form_));
    tip.SetWindowPos(HWND_TOP, 20, 20, 80, 20, SWP_NOACTIVATE);
    tip.ShowWindow(SW_SHOW);
    EXPECT_EQ(CWnd::GetFocus(), &edit());
    tip.DestroyWindow();
}

// A click on a button that is no tab stop (the window's own minimise button) leaves the keyboard in the control
// that had it, so the window brought back from the tray or the taskbar gives it back there; a button that is a tab
// stop takes the keyboard by a click, as the system's buttons do.
TEST_F(ActivationFocusTest, AButtonThatIsNoTabStopLeavesTheKeyboardWhereItWas) {
    driver.Type(L"a");
    for (const auto& [away, back] : {std::pair{SW_HIDE, SW_SHOW}, std::pair{SW_MINIMIZE, SW_RESTORE}}) {
        form_.Map().OnCommand(kFocusMinimiseId, BN_CLICKED, [this, away = away] { form_.ShowWindow(away); });
        ASSERT_TRUE(driver.ClickControl(form_, kFocusMinimiseId));
        EXPECT_FALSE(form_.IsWindowVisible() && !form_.IsIconic()) << away;
        form_.ShowWindow(back);
        driver.Type(L"b");
    }
    EXPECT_EQ(edit().GetWindowText(), L"abb");

    ASSERT_TRUE(driver.ClickControl(form_, kFocusOkId));
    EXPECT_EQ(CWnd::GetFocus(), form_.GetDlgItem(kFocusOkId));
}

// A dialog the desktop activates again (the manager gave it the keyboard back from another window) gives it to the
// control it had it on, else, as the system's dialog manager does, to its first tab stop: typed letters land there,
// never in the window alone.
TEST_F(ActivationFocusTest, ADialogActivatedAgainGivesTheKeyboardToItsControlElseItsFirstTabStop) {
    struct Case {
        const char* name;
        UINT had;          // the control that had the keyboard as the form lost it; 0: the form alone
        bool goneMeanwhile; // that control was hidden while the other window had the keyboard
        UINT expected;
    };
    const Case cases[] = {
        {"on its button", kFocusOkId, false, kFocusOkId},
        {"on the form alone", 0, false, kFocusEditId},
        {"on its button, hidden meanwhile", kFocusOkId, true, kFocusEditId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWnd* had = c.had ? form_.GetDlgItem(static_cast<int>(c.had)) : &form_;
        had->SetFocus();
        CDialog other(kFocusBoxTemplate, nullptr);
        ASSERT_TRUE(other.Create(kFocusBoxTemplate, nullptr));
        other.ShowWindow(SW_SHOW);
        ASSERT_EQ(FocusWindow(), &other);
        if (c.goneMeanwhile)
            had->ShowWindow(SW_HIDE);
        form_.SendMessage(WM_GUI_ACTIVATED, 0, 0);
        EXPECT_EQ(CWnd::GetFocus(), form_.GetDlgItem(static_cast<int>(c.expected)));
        if (c.expected == kFocusEditId) {
            driver.Type(L"x");
            EXPECT_EQ(edit().GetWindowText(), L"x");
            edit().SetWindowText(L"");
        }
        had->ShowWindow(SW_SHOW);
        other.DestroyWindow();
    }
}

// A modal run gives the keyboard back to the control that had it as the run began: Space presses the button that
// opened a box again once Escape closed the box, whether the box had an owner or none (the folder chooser), and
// also when the opener turned the button off while the box ran.
TEST_F(ActivationFocusTest, AModalRunGivesTheKeyboardBackToTheControlThatOpenedIt) {
    struct Case {
        const char* name;
        bool owned;
        bool openerOff;
    };
    const Case cases[] = {{"box over its window", true, false},
                          {"box without owner", false, false},
                          {"box without owner, the opener off meanwhile", false, true}};
    CWnd& ok = *form_.GetDlgItem(kFocusOkId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        form_.Map().OnCommand(kFocusOkId, BN_CLICKED, [&] {
            ++runs;
            if (c.openerOff)
                ok.EnableWindow(FALSE);
            FocusForm box(kFocusBoxTemplate, c.owned ? &form_ : nullptr);
            box.Map().On(WM_INITDIALOG, [&box](WPARAM, LPARAM) -> LRESULT {
                gui::InputEvent escape;
                escape.kind = gui::InputEvent::Kind::KeyDown;
                escape.key = VK_ESCAPE;
                platform::PostWithPayload(box.m_hWnd, WM_GUI_INPUT, 0, std::make_unique<gui::InputEvent>(escape));
                return TRUE;
            });
            box.DoModal();
            if (c.openerOff)
                ok.EnableWindow(TRUE);
        });
        ok.SetFocus();
        driver.PressKey(VK_SPACE);
        ASSERT_EQ(runs, 1);
        EXPECT_EQ(CWnd::GetFocus(), &ok);
        driver.PressKey(VK_SPACE);
        EXPECT_EQ(runs, 2);
    }
}

// Keys come from the X server through the input queue (WM_GUI_INPUT) and reach the focused window in a second
// step; a hot key pressed after them (Enter on a box, then the hot key that opens a dialog) must not overtake them.
TEST_F(ActivationFocusTest, AHotKeyPressedAfterKeysComesAfterThem) {
    ASSERT_TRUE(RegisterHotKey(form_.m_hWnd, 1, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'Z'));
    std::vector<std::wstring> textAtHotKey;
    form_.Map().On(WM_HOTKEY, [&](WPARAM, LPARAM) {
        textAtHotKey.push_back(edit().GetWindowText());
        return 0;
    });
    for (wchar_t c : {L'a', L'b'}) {
        gui::InputEvent typed;
        typed.kind = gui::InputEvent::Kind::Char;
        typed.key = c;
        platform::PostWithPayload(form_.m_hWnd, WM_GUI_INPUT, 0, std::make_unique<gui::InputEvent>(typed));
    }
    EXPECT_TRUE(gui::PressHotKey(MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'Z'));
    driver.PumpUntilIdle();
    EXPECT_EQ(textAtHotKey, std::vector<std::wstring>{L"ab"});
    EXPECT_TRUE(UnregisterHotKey(form_.m_hWnd, 1));
}

} // namespace
