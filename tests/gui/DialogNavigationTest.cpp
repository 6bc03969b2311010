// The keyboard of the system's dialogs: Tab and Shift+Tab move the focus over the tab stops in the children's
// order (passing over what can not be used), Space presses the focused button or toggles the focused check box,
// and tool tips show in a tip window after the pointer rests, going with a move, a click or a key.
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/controls/ToolTip.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Input.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <vector>

// Named, not anonymous: the suite is also built as one unity file, beside files with a form of their own.
namespace dialog_navigation {

constexpr UINT kFormTemplate = 9101;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
enum : UINT { kName = 200, kLabel, kHidden, kDisabled, kRemember, kEmpty, kOk };

// A form with every kind of child Tab must pass over: a static without a tab stop, a hidden field, a disabled
// button and a button laid out with no size.
void RegisterForm() {
    DialogTemplate form;
    form.size = {260, 200};
    form.items = {
        {L"Edit", kName, MakeRect(10, 10, 150, 22), kChild | WS_TABSTOP, L"张三"},
        {L"Static", kLabel, MakeRect(10, 40, 150, 20), kChild, L"说明"},
        {L"Edit", kHidden, MakeRect(10, 60, 150, 22), WS_CHILD | WS_TABSTOP, L""},
        {L"Button", kDisabled, MakeRect(10, 90, 80, 24), kChild | WS_TABSTOP | WS_DISABLED, L"禁用"},
        {L"Button", kRemember, MakeRect(10, 120, 120, 20), kChild | WS_TABSTOP | BS_AUTOCHECKBOX, L"记住"},
        {L"Button", kEmpty, MakeRect(10, 150, 0, 0), kChild | WS_TABSTOP, L""},
        {L"Button", kOk, MakeRect(100, 150, 80, 24), kChild | WS_TABSTOP, L"确定"},
    };
    RegisterDialogTemplate(kFormTemplate, form);
}

class Form : public CDialog {
public:
    Form() : CDialog(kFormTemplate) {
        m_map.On(WM_COMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
            if (HIWORD(wParam) == BN_CLICKED)
                clicks.push_back(LOWORD(wParam));
            return 0;
        });
    }
    ~Form() override { DestroyWindow(); }
    std::vector<UINT> clicks;
};

class DialogNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterForm();
        ASSERT_TRUE(form.Create(kFormTemplate));
        form.ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
    }
    int Focused() const {
        CWnd* focus = CWnd::GetFocus();
        return focus ? focus->GetDlgCtrlID() : -1;
    }
    gui::HeadlessDriver driver;
    Form form;
};

TEST_F(DialogNavigation, TabAndShiftTabVisitTheUsableTabStopsInOrderAndWrap) {
    struct Case {
        const char* what;
        int start; // 0: the dialog itself has the focus
        bool shift;
        std::vector<int> visited;
    };
    const Case cases[] = {
        {"forwards", kName, false, {kRemember, kOk, kName, kRemember}},
        {"backwards", kName, true, {kOk, kRemember, kName, kOk}},
        {"from a child without a tab stop", kLabel, false, {kRemember, kOk}},
        {"from the dialog itself", 0, false, {kName, kRemember}},
        {"from the dialog itself, backwards", 0, true, {kOk, kRemember}},
    };
    for (const Case& c : cases) {
        (c.start ? form.GetDlgItem(c.start) : static_cast<CWnd*>(&form))->SetFocus();
        std::vector<int> visited;
        for (size_t i = 0; i < c.visited.size(); ++i) {
            if (c.shift)
                driver.PressKey(VK_TAB, {VK_SHIFT});
            else
                driver.PressKey(VK_TAB);
            visited.push_back(Focused());
        }
        EXPECT_EQ(visited, c.visited) << c.what;
    }
    // A control that becomes usable joins the order at its place.
    form.GetDlgItem(kDisabled)->EnableWindow(TRUE);
    form.GetDlgItem(kName)->SetFocus();
    driver.PressKey(VK_TAB);
    EXPECT_EQ(Focused(), kDisabled);
}

TEST_F(DialogNavigation, TabSelectsTheWholeTextOfAnEditAndShowsTheFocusMark) {
    auto* name = static_cast<CEdit*>(form.GetDlgItem(kName));
    form.GetDlgItem(kOk)->SetFocus();
    EXPECT_FALSE(gui::FocusCuesShown(form)) << "no mark before a key moved the focus";
    driver.PressKey(VK_TAB);
    ASSERT_EQ(Focused(), kName);
    EXPECT_EQ(name->SendMessage(EM_GETSEL), MAKELONG(0, 2));
    EXPECT_TRUE(gui::FocusCuesShown(*name));
    // Typing replaces the selected text.
    driver.Type(L"李四");
    EXPECT_EQ(name->GetWindowText(), L"李四");
}

TEST_F(DialogNavigation, SpacePressesTheFocusedButtonAndTogglesTheFocusedCheckBox) {
    auto* remember = static_cast<CButton*>(form.GetDlgItem(kRemember));
    remember->SetFocus();
    driver.PressKey(VK_SPACE);
    EXPECT_EQ(remember->GetCheck(), BST_CHECKED);
    driver.PressKey(VK_SPACE);
    EXPECT_EQ(remember->GetCheck(), BST_UNCHECKED);
    form.GetDlgItem(kOk)->SetFocus();
    driver.PressKey(VK_SPACE);
    EXPECT_EQ(form.clicks, (std::vector<UINT>{kRemember, kRemember, kOk}));
    // A press whose key is released after the focus went clicks nothing.
    form.clicks.clear();
    form.GetDlgItem(kOk)->SendMessage(WM_KEYDOWN, VK_SPACE);
    form.GetDlgItem(kName)->SetFocus();
    form.GetDlgItem(kOk)->SendMessage(WM_KEYUP, VK_SPACE);
    EXPECT_TRUE(form.clicks.empty());
}

// A window whose rows are tools with their own text, as the tree's items are.
struct Rows : CWnd {
    Rows() {
        EnableToolTips();
        m_map.OnNotifyCode(TTN_NEEDTEXTW, [](NMHDR* header) -> LRESULT {
            auto* request = reinterpret_cast<NMTTDISPINFOW*>(header);
            std::wcscpy(request->szText, (L"第" + std::to_wstring(header->idFrom) + L"行").c_str());
            return TRUE;
        });
    }
    ~Rows() override { DestroyWindow(); }
    intptr_t OnToolHitTest(POINT point, TOOLINFOW* info) const override {
        info->hwnd = m_hWnd;
        info->uId = static_cast<UINT_PTR>(point.y / 20 + 1);
        info->lpszText = LPSTR_TEXTCALLBACKW;
        return static_cast<intptr_t>(info->uId);
    }
};

// The tip window on the screen: its place and text; an empty place when none shows.
RECT ShownTipPlace() {
    for (CWnd* top : gui::TopLevelWindows())
        if (top->GetClassName() == L"tooltips_class32" && top->IsWindowVisible()) {
            RECT r;
            top->GetWindowRect(&r);
            return r;
        }
    return RECT{};
}

TEST_F(DialogNavigation, ATipShowsAfterARestBelowThePointerAndGoesOnAMoveAClickOrAKey) {
    Rows rows;
    rows.CreateEx(0, L"rows", L"", kChild, MakeRect(170, 10, 80, 100), &form, 300);
    RECT origin;
    form.GetWindowRect(&origin);
    const auto over = [&](int y) { return POINT{origin.left + 200, origin.top + 10 + y}; };
    const std::vector<std::function<void()>> endings = {
        [&] { driver.MoveMouse(over(35)); },            // another row: its own tip must wait again
        [&] { driver.Click(over(15)); },                 // a click
        [&] { driver.PressKey(VK_SHIFT); },              // a key
        [&] { driver.MoveMouse({origin.left + 20, origin.top + 45}); }, // off the rows
    };
    for (size_t i = 0; i < endings.size(); ++i) {
        driver.MoveMouse(over(5));
        driver.MoveMouse(over(12)); // the same tool: the wait goes on
        driver.Advance(499);
        EXPECT_EQ(gui::ToolTipWindowText(), L"") << i;
        driver.Advance(1);
        ASSERT_EQ(gui::ToolTipWindowText(), L"第1行") << i;
        const RECT tip = ShownTipPlace();
        EXPECT_EQ(tip.left, over(12).x);
        EXPECT_GT(tip.top, over(12).y + 10) << "the tip stays clear of the pointer";
        // The pointer over the tip's place still reaches the window below it.
        EXPECT_EQ(gui::MouseTargetAt({tip.left + 2, tip.top + 2}), &rows);
        endings[i]();
        EXPECT_EQ(gui::ToolTipWindowText(), L"") << i;
        EXPECT_EQ(ShownTipPlace().right, 0) << i;
        driver.Advance(500);
        driver.MoveMouse({origin.left + 20, origin.top + 45});
    }
    // Shown long enough, it goes by itself.
    driver.MoveMouse(over(5));
    driver.Advance(500);
    ASSERT_EQ(gui::ToolTipWindowText(), L"第1行");
    driver.Advance(5000);
    EXPECT_EQ(gui::ToolTipWindowText(), L"");
}

TEST_F(DialogNavigation, AToolTipControlShowsTheTextOfItsToolAfterItsDelay) {
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&form));
    tips.AddTool(form.GetDlgItem(kName), L"手机号或QQ号");
    tips.SetDelayTime(1000);
    RECT field;
    form.GetDlgItem(kName)->GetWindowRect(&field);
    CWnd* focus = form.GetDlgItem(kOk);
    focus->SetFocus();
    MSG move{form.GetDlgItem(kName)->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0};
    driver.MoveMouse({field.left + 5, field.top + 5});
    tips.RelayEvent(&move);
    driver.Advance(999);
    EXPECT_EQ(gui::ToolTipWindowText(), L"");
    driver.Advance(1);
    EXPECT_EQ(gui::ToolTipWindowText(), L"手机号或QQ号");
    EXPECT_EQ(CWnd::GetFocus(), focus) << "the tip never takes the focus";
    MSG leave{form.GetDlgItem(kName)->m_hWnd, WM_MOUSELEAVE, 0, 0, 0};
    tips.RelayEvent(&leave);
    EXPECT_EQ(gui::ToolTipWindowText(), L"");
}

} // namespace dialog_navigation
