// Modal runs as the system's dialog manager orders them: a run's dialog stands over its owner, else over the window
// that had the keyboard as it opened; a click on a window a run has disabled brings the innermost run's dialog to the
// front with the keyboard (the windows between coming up in their order); when a run ends the keyboard goes back to
// the window and control that had it, and the desktop is asked to activate that window.
#include "platform/gui/window/ModalOrder.h"
#include "platform/gui/controls/Button.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr UINT kModalFormTemplate = 9201;
constexpr UINT kDialogTemplate = 9202;
constexpr UINT kModalBoxTemplate = 9203;
constexpr UINT kEditId = 100;
constexpr UINT kOpenId = 101;
constexpr UINT kStep = WM_APP + 1;

// A desktop that records which windows the launcher asks it to activate.
class RecordingDesktop : public gui::Desktop {
public:
    bool HasTrayHost() override { return false; }
    bool AddTrayIcon(HWND, UINT, const gui::Bitmap*) override { return false; }
    void SetTrayIconImage(HWND, UINT, const gui::Bitmap*) override {}
    bool ShowTrayBalloon(HWND, UINT, const std::wstring&, const std::wstring&, unsigned) override { return false; }
    void RemoveTrayIcon(HWND, UINT) override {}
    bool HasWindowManager() override { return true; }
    bool GrabHotKey(UINT, UINT) override { return true; }
    void UngrabHotKey(UINT, UINT) override {}
    void OwnSelection(gui::Selection, const std::wstring&) override {}
    std::optional<std::wstring> SelectionText(gui::Selection) override { return std::nullopt; }
    gui::DesktopLayout Layout() override { return gui::ModelDesktopLayout(); }
    bool Activate(HWND topLevel) override {
        activated.push_back(topLevel);
        return true;
    }
    void ShowForAnotherStart(uint32_t, const std::function<void()>& show) override { show(); }
    void KeepOver(HWND dialog, HWND below) override { keptOver.emplace_back(dialog, below); }

    std::vector<HWND> activated;
    std::vector<std::pair<HWND, HWND>> keptOver;
};

// A dialog whose test script runs inside its modal run, once it shows.
class ModalRunDialog : public CDialog {
public:
    ModalRunDialog(UINT templateId, CWnd* owner, std::function<void(ModalRunDialog&)> script)
        : CDialog(templateId, owner) {
        m_map.On(WM_INITDIALOG, [this](WPARAM, LPARAM) -> LRESULT {
            PostMessage(kStep);
            return TRUE;
        });
        m_map.On(kStep, [this, script = std::move(script)](WPARAM, LPARAM) -> LRESULT {
            script(*this);
            EndDialog(IDOK);
            return 0;
        });
    }
    CWnd& Open() { return *GetDlgItem(kOpenId); }
};

class FormDialog : public CDialog {
public:
    using CDialog::CDialog;
    MessageMap& Map() { return m_map; }
};

DialogTemplate TemplateWithOpenButton(SIZE size) {
    DialogTemplate t;
    t.size = size;
    t.items = {{L"Edit", kEditId, MakeRect(10, 10, 150, 22), WS_CHILD | WS_VISIBLE | WS_TABSTOP, L""},
               {L"Button", kOpenId, MakeRect(10, 50, 60, 24), WS_CHILD | WS_VISIBLE | WS_TABSTOP, L"Open"}};
    return t;
}

class ModalOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDialogTemplate(kModalFormTemplate, TemplateWithOpenButton({300, 200}));
        RegisterDialogTemplate(kDialogTemplate, TemplateWithOpenButton({240, 120}));
        DialogTemplate box;
        box.size = {160, 80};
        RegisterDialogTemplate(kModalBoxTemplate, box);
        previousDesktop = gui::SetDesktop(desktop);
        ASSERT_TRUE(form.Create(kModalFormTemplate, nullptr));
        form.SetWindowPos(HWND_TOP, 100, 100, 0, 0, SWP_NOSIZE);
        form.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        form.DestroyWindow();
        gui::SetDesktop(previousDesktop);
    }
    CWnd* KeyboardWindow() { return CWnd::GetFocus() ? CWnd::GetFocus()->GetTopLevel() : nullptr; }
    HWND LastActivated() { return desktop->activated.empty() ? nullptr : desktop->activated.back(); }
    // A click on the form's edit field, which a run may have disabled.
    void ClickTheForm() { driver.Click(gui::HeadlessDriver::CentreOf(*form.GetDlgItem(kEditId))); }

    gui::HeadlessDriver driver;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::shared_ptr<gui::Desktop> previousDesktop;
    FormDialog form{kModalFormTemplate, nullptr};
};

// Each case opens its runs from the form's button by Space, so that button has the keyboard as the first run opens.
TEST_F(ModalOrderTest, TheKeyboardAndTheFrontFollowTheModalRuns) {
    enum class Shape {
        OwnedBox,              // a box over the form, its owner
        BoxWithoutOwner,       // a box without owner (a worker's): over the form, which stays usable
        BoxOverADisabledOwner, // a dialog over the form opens a box owned by the form, which the dialog disabled
        NestedWithoutOwner,    // a dialog over the form opens a box without owner: over the dialog
    };
    struct Case {
        const char* name;
        Shape shape;
    };
    const Case cases[] = {{"owned box", Shape::OwnedBox},
                          {"box without owner", Shape::BoxWithoutOwner},
                          {"box over an owner another run disabled", Shape::BoxOverADisabledOwner},
                          {"nested box without owner", Shape::NestedWithoutOwner}};
    CWnd& open = *form.GetDlgItem(kOpenId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool boxRan = false;
        // The box's checks while it shows over `over` (and, nested, over the dialog `dialogBelow` over the form).
        const auto boxScript = [&](CWnd* over, CWnd* dialogBelow) {
            return [&, over, dialogBelow](ModalRunDialog& box) {
                boxRan = true;
                EXPECT_EQ(KeyboardWindow(), &box);
                EXPECT_EQ(gui::ShownOver(box), over);
                if (c.shape == Shape::BoxWithoutOwner) {
                    // The form stays usable: a click there is the form's, and no run comes to the front.
                    EXPECT_TRUE(form.IsWindowEnabled());
                    EXPECT_EQ(gui::ModalDialogOver(form), &box);
                    return;
                }
                EXPECT_FALSE(form.IsWindowEnabled());
                // A manager raised the form over the runs (a click on it).
                form.BringWindowToTop();
                desktop->activated.clear();
                ClickTheForm();
                EXPECT_EQ(gui::TopLevelWindows().front(), &box);
                EXPECT_EQ(LastActivated(), box.m_hWnd);
                EXPECT_EQ(KeyboardWindow(), &box);
                if (dialogBelow) {
                    // The windows between come up in their order: the box, the dialog it stands over, the form.
                    const auto tops = gui::TopLevelWindows();
                    ASSERT_GE(tops.size(), 3u);
                    EXPECT_EQ(tops[1], dialogBelow);
                    EXPECT_EQ(tops[2], &form);
                }
            };
        };
        form.Map().OnCommand(kOpenId, BN_CLICKED, [&] {
            if (c.shape == Shape::OwnedBox || c.shape == Shape::BoxWithoutOwner) {
                ModalRunDialog box(kModalBoxTemplate, c.shape == Shape::OwnedBox ? &form : nullptr,
                                   boxScript(&form, nullptr));
                box.DoModal();
                return;
            }
            ModalRunDialog dialog(kDialogTemplate, &form, [&](ModalRunDialog& d) {
                d.Open().SetFocus();
                const bool owned = c.shape == Shape::BoxOverADisabledOwner;
                ModalRunDialog box(kModalBoxTemplate, owned ? &form : nullptr,
                                   boxScript(owned ? static_cast<CWnd*>(&form) : &d, owned ? nullptr : &d));
                desktop->activated.clear();
                box.DoModal();
                // The box ended with the keyboard: back in the dialog, at the button that opened the box.
                EXPECT_EQ(CWnd::GetFocus(), &d.Open());
                EXPECT_EQ(LastActivated(), d.m_hWnd);
                EXPECT_FALSE(form.IsWindowEnabled());
            });
            dialog.DoModal();
        });
        open.SetFocus();
        desktop->activated.clear();
        driver.PressKey(VK_SPACE);
        EXPECT_TRUE(boxRan);
        // The last run ended with the keyboard: back in the form, at the button that opened it, asked of the
        // desktop too.
        EXPECT_TRUE(form.IsWindowEnabled());
        EXPECT_EQ(CWnd::GetFocus(), &open);
        EXPECT_EQ(LastActivated(), form.m_hWnd);
        EXPECT_EQ(gui::ModalDialogOver(form), nullptr);
    }
}

// Wherever the manager leaves the keyboard, the run's dialog answers the keys: the manager activates the form a run
// blocks (disabled under an owned box, usable under one without owner), and the dialog takes the window layer's
// keyboard, the desktop asked only to keep it over the form; a key that comes while the focus is in the form (it
// stayed there) goes to the dialog too, and Escape ends the run.
TEST_F(ModalOrderTest, KeysForAWindowARunBlocksAnswerTheRunsDialog) {
    CWnd& edit = *form.GetDlgItem(kEditId);
    for (const bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "owned box" : "box without owner");
        INT_PTR result = 0;
        form.Map().OnCommand(kOpenId, BN_CLICKED, [&] {
            FormDialog box(kModalBoxTemplate, owned ? &form : nullptr);
            box.Map().On(WM_INITDIALOG, [&box](WPARAM, LPARAM) -> LRESULT {
                box.PostMessage(kStep);
                return TRUE;
            });
            box.Map().On(kStep, [&](WPARAM, LPARAM) -> LRESULT {
                desktop->activated.clear();
                form.SendMessage(WM_GUI_ACTIVATED, 0, 0);
                EXPECT_EQ(KeyboardWindow(), &box);
                EXPECT_TRUE(desktop->activated.empty());
                EXPECT_EQ(desktop->keptOver, (std::vector<std::pair<HWND, HWND>>{{box.m_hWnd, form.m_hWnd}}));
                edit.SetFocus();
                for (const auto kind : {gui::InputEvent::Kind::Char, gui::InputEvent::Kind::KeyDown}) {
                    gui::InputEvent key;
                    key.kind = kind;
                    key.key = kind == gui::InputEvent::Kind::Char ? L'q' : VK_ESCAPE;
                    gui::DeliverInput(key);
                }
                return 0;
            });
            desktop->keptOver.clear();
            result = box.DoModal();
        });
        ASSERT_TRUE(driver.ClickControl(form, kOpenId));
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(edit.GetWindowText(), L"");
    }
}

// The desktop restacked its windows while a run shows (a manager raised the form it blocks at a click's release,
// without moving the keyboard): the run's dialog is kept over the form, and the keyboard stays in the dialog. A
// window no run blocks asks nothing.
TEST_F(ModalOrderTest, ARestackKeepsTheRunsDialogOverTheWindowItBlocks) {
    bool ran = false;
    form.Map().OnCommand(kOpenId, BN_CLICKED, [&] {
        ModalRunDialog box(kModalBoxTemplate, &form, [&](ModalRunDialog& shown) {
            ran = true;
            desktop->activated.clear();
            desktop->keptOver.clear();
            shown.SendMessage(WM_GUI_RESTACKED, 0, 0);
            EXPECT_TRUE(desktop->keptOver.empty());
            form.SendMessage(WM_GUI_RESTACKED, 0, 0);
            EXPECT_EQ(desktop->keptOver, (std::vector<std::pair<HWND, HWND>>{{shown.m_hWnd, form.m_hWnd}}));
            EXPECT_EQ(KeyboardWindow(), &shown);
            EXPECT_TRUE(desktop->activated.empty());
        });
        box.DoModal();
    });
    ASSERT_TRUE(driver.ClickControl(form, kOpenId));
    EXPECT_TRUE(ran);
}

// A run's window that carries a form over itself and closes the form first, as the registration window does: the
// keyboard does not go down with the form's controls, so the run ends with it and gives it back to the button that
// opened the run, asking the desktop to activate the form below.
TEST_F(ModalOrderTest, ARunWhoseHostedFormClosesFirstGivesTheKeyboardBack) {
    class Carrier : public ModalRunDialog {
    public:
        using ModalRunDialog::ModalRunDialog;
        CWnd* HostedWindow() const override { return hosted && hosted->m_hWnd ? hosted : nullptr; }
        CWnd* hosted = nullptr;
    };
    CWnd& open = *form.GetDlgItem(kOpenId);
    bool ran = false;
    form.Map().OnCommand(kOpenId, BN_CLICKED, [&] {
        FormDialog hostedForm(kDialogTemplate, nullptr);
        Carrier carrier(kModalFormTemplate, &form, [&](ModalRunDialog& shown) {
            ASSERT_TRUE(hostedForm.Create(kDialogTemplate, &shown));
            static_cast<Carrier&>(shown).hosted = &hostedForm;
            hostedForm.ShowWindow(SW_SHOW);
            hostedForm.GetDlgItem(kEditId)->SetFocus();
            ASSERT_EQ(KeyboardWindow(), &hostedForm);
            hostedForm.DestroyWindow();
            EXPECT_EQ(KeyboardWindow(), &shown);
            ran = true;
        });
        desktop->activated.clear();
        carrier.DoModal();
    });
    open.SetFocus();
    driver.PressKey(VK_SPACE);
    EXPECT_TRUE(ran);
    EXPECT_EQ(CWnd::GetFocus(), &open);
    EXPECT_EQ(LastActivated(), form.m_hWnd);
}

// A run that ends without the keyboard (the player went on in another window) takes it from nobody.
TEST_F(ModalOrderTest, ARunThatEndsWithoutTheKeyboardActivatesNothing) {
    CWnd& edit = *form.GetDlgItem(kEditId);
    edit.SetFocus();
    form.Map().OnCommand(kOpenId, BN_CLICKED, [&] {
        ModalRunDialog box(kModalBoxTemplate, nullptr, [&](ModalRunDialog&) { edit.SetFocus(); });
        box.DoModal();
    });
    desktop->activated.clear();
    ASSERT_TRUE(driver.ClickControl(form, kOpenId));
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    EXPECT_EQ(std::count(desktop->activated.begin(), desktop->activated.end(), form.m_hWnd), 0);
}

} // namespace
