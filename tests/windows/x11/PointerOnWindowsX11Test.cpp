// The launcher's windows under a real X server (an Xvfb of the test's own) with real pointer input through
// XTest: the registration form shows the hand over its agreement link and its copy labels and the arrow over its
// fields, and the check report, which no window manager resizes, grows when its corner is dragged.
#include "support/OfflineCheck.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/x11/CursorPicture.h"
#include "support/x11/XInput.h"
#include "support/x11/XvfbPresenter.h"
#include "windows/DefaultSkin.h"
#include "windows/ErrorCheckDlg.h"
#include "windows/RegisterBgWnd.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Xlib's macros (None, Bool, Status ...) must come after every other header.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace {

POINT CentreOf(const CWnd& window) {
    RECT r;
    window.GetWindowRect(&r);
    return {r.left + r.Width() / 2, r.top + r.Height() / 2};
}

RECT RectOf(const CWnd& window) {
    RECT r;
    window.GetWindowRect(&r);
    return r;
}

// The presenter on an Xvfb of the test's own; the test's connection plays the player.
class PointerOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        x = std::make_unique<testsupport::XvfbPresenter>("1024x768x24");
        ASSERT_TRUE(x->Ready()) << "Xvfb or the presenter did not start";
        presenter = x->presenter;
        display = x->probe;
        // The window of a cursor picture sits in the corner, away from the centred windows.
        hand = testsupport::FontCursorPicture(display, XC_hand2, {0, 0});
        arrow = testsupport::FontCursorPicture(display, XC_left_ptr, {0, 0});
        ASSERT_FALSE(hand.empty()) << "the X server has no XFixes";
        ASSERT_NE(hand, arrow);
    }
    unsigned long Shown(CWnd& window) { return x->WaitUntilShown(window); }
    // Moves the pointer there and waits until the server shows `expected` (the windows' messages pumped).
    bool PointerShows(POINT screen, const std::string& expected) {
        testsupport::MovePointerTo(display, screen);
        return testsupport::WaitUntil([&] {
            gui::PumpPending();
            presenter->Sync();
            return testsupport::ShownCursor(display) == expected;
        });
    }

    std::unique_ptr<testsupport::XvfbPresenter> x;
    std::shared_ptr<gui::X11Presenter> presenter;
    Display* display = nullptr;
    std::string hand, arrow;
};

TEST_F(PointerOnWindows, RegistrationFormShowsTheHandOverItsLinkAndCopyLabels) {
    testsupport::DefaultSkin skin;
    RegisterRegistrationTemplates();
    CRegisterBgWnd window;
    window.m_strParam = "https://reg.example/register.html?gid=12";
    window.m_strNeedIdNo = "1";
    window.m_RegisterDlg.startRequest = [](std::unique_ptr<RegisterJob>) { return true; };
    ASSERT_TRUE(window.Create(CRegisterBgWnd::kTemplateId));
    window.ShowWindow(SW_SHOW);
    CRegisterWndDlg& form = window.m_RegisterDlg;
    ASSERT_NE(Shown(form), 0u);

    struct Case {
        const char* what;
        const CWnd& control;
        const std::string& cursor;
    };
    for (const Case& c : {Case{"link", form.m_StcLink, hand}, Case{"account field", form.m_EditAccount, arrow},
                          Case{"copy name", form.m_StcCopyUser, hand}, Case{"register", form.m_BtnRegist, arrow},
                          Case{"copy number", form.m_StcCopyIdNo, hand}}) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(PointerShows(CentreOf(c.control), c.cursor));
    }
    window.DestroyWindow();
}

TEST_F(PointerOnWindows, CheckReportGrowsWhenItsCornerIsDragged) {
    testsupport::TempDir programDir;
    testsupport::OfflineCheck offline;
    testsupport::ScriptedMessageBoxes boxes;
    CErrorCheckDlg report(offline.Context(programDir.path().wstring(), testsupport::OfflineCheck::RefusedUrl("/l")));
    ASSERT_TRUE(report.Create(CErrorCheckDlg::kTemplateId));
    report.ShowWindow(SW_SHOW);
    const unsigned long xWindow = Shown(report);
    ASSERT_NE(xWindow, 0u);
    const RECT before = RectOf(report);

    // The corner shows its sizing cursor; the middle of the report does not.
    const POINT corner{before.right - 2, before.bottom - 2};
    const std::string cornerCursor = testsupport::FontCursorPicture(display, XC_bottom_right_corner, {0, 0});
    EXPECT_TRUE(PointerShows(corner, cornerCursor));
    EXPECT_TRUE(PointerShows(CentreOf(report.m_Report), arrow));

    testsupport::DragFromTo(display, corner, {corner.x + 80, corner.y + 60});
    const RECT grown = MakeRect(before.left, before.top, before.Width() + 80, before.Height() + 60);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return RectOf(report) == grown;
    }));
    presenter->Sync();
    // The X window took the new size, and the report inside followed it.
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(display, xWindow, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(MakeRect(x, y, static_cast<int>(width), static_cast<int>(height)), grown);
    RECT client, inside;
    report.GetClientRect(&client);
    report.m_Report.GetWindowRect(&inside);
    EXPECT_EQ(inside.Width(), client.Width() - 20);
    EXPECT_EQ(inside.Height(), client.Height() - 70);
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        testsupport::SaveScreenshot(display, 0, grown, std::filesystem::path(folder) / "report_resized.png");
    report.DestroyWindow();
}

} // namespace
