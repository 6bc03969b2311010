// The launcher on the screens players have, through the X server alone: two monitors on one screen (RandR's
// monitors, as xrandr --setmonitor makes them) with the primary on the right, where the main window and a box
// come up on the primary and never across the seam; and a screen that shrinks under the running launcher
// (xrandr --fb), after which the main window's caption and close button are back in sight.
#include "LauncherE2E.h"

#include "support/RunProgram.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

constexpr SIZE kMainWindow{920, 600};
constexpr SIZE kBox{364, 164};

bool Inside(const RECT& window, const RECT& area) {
    return window.left >= area.left && window.top >= area.top && window.right <= area.right &&
           window.bottom <= area.bottom;
}

std::string Told(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class ScreensE2E : public testsupport::LauncherE2E {
protected:
    explicit ScreensE2E(SIZE screen) : LauncherE2E(screen) {}
    // Runs xrandr on the test's server; the test's own connection stays open all along, so the server keeps the
    // monitors it is given (Xvfb starts afresh when its last client goes).
    bool Xrandr(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {testsupport::FindProgram("xrandr"), "-display", xvfb->Display()});
        return testsupport::RunProgram(arguments, dir / "xrandr.txt") == 0;
    }
    // Whether the window at `place` shows its picture: most of it is no longer the black of a window not drawn.
    bool Drawn(const RECT& place) {
        auto shown = testsupport::Screenshot(display, DefaultRootWindow(display), place);
        if (!shown)
            return false;
        long black = 0;
        for (int y = 0; y < shown->Height(); ++y)
            for (int x = 0; x < shown->Width(); ++x)
                black += (shown->Row(y)[x] & 0xFFFFFF) == 0 ? 1 : 0;
        return black * 2 < static_cast<long>(shown->Width()) * shown->Height();
    }
    // Keeps a picture of the whole screen as it is now (its size may have changed since the start).
    void SaveWholeScreen(const std::string& name) {
        XWindowAttributes root;
        XGetWindowAttributes(display, DefaultRootWindow(display), &root);
        if (auto picture =
                testsupport::Screenshot(display, DefaultRootWindow(display), RECT{0, 0, root.width, root.height}))
            Save(*picture, name);
    }
    void SetUp() override {
        LauncherE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (testsupport::FindProgram("xrandr").empty())
            GTEST_SKIP() << "xrandr is not installed (scripts/setup installs x11-xserver-utils)";
    }
};

class TwoMonitorsE2E : public ScreensE2E {
protected:
    TwoMonitorsE2E() : ScreensE2E({2560, 800}) {}
};

class ShrinkingScreenE2E : public ScreensE2E {
protected:
    ShrinkingScreenE2E() : ScreensE2E({1280, 800}) {}
};

} // namespace

// Two 1280 x 800 monitors side by side, the right one primary: the main window comes up wholly on it, and so does
// the version box, which has no owner (Ctrl+Alt+Shift+I).
TEST_F(TwoMonitorsE2E, TheMainWindowAndABoxComeUpOnThePrimaryMonitor) {
    ASSERT_TRUE(Xrandr({"--setmonitor", "Left", "1280/300x800/200+0+0", "screen"}));
    ASSERT_TRUE(Xrandr({"--setmonitor", "*Right", "1280/300x800/200+1280+0", "none"}));
    const RECT primary{1280, 0, 2560, 800};
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    const std::optional<RECT> main = WaitForWindow(kMainWindow, std::chrono::seconds(30));
    ASSERT_TRUE(main.has_value()) << Output();
    EXPECT_TRUE(Inside(*main, primary)) << "the main window at " << Told(*main);
    // Kept once drawn, as the player sees it.
    testsupport::WaitUntil([&] { return Drawn(*main); });
    SaveScreen("e2e_two_monitors_main.png");

    testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_I);
    const std::optional<RECT> box = WaitForWindow(kBox, std::chrono::seconds(30));
    ASSERT_TRUE(box.has_value()) << Output();
    testsupport::WaitUntil([&] { return Drawn(*box); });
    SaveScreen("e2e_two_monitors_box.png");
    EXPECT_TRUE(Inside(*box, primary)) << "the version box at " << Told(*box);
    testsupport::TypeKeys(display, {}, XK_Return);
}

// The screen shrinks from 1280 x 800 to 800 x 600 under the running launcher: the main window, centred on the
// larger screen with its close button past the new right edge, moves back with its caption at the top of the
// screen and its right edge, where the close button is, at the screen's right.
TEST_F(ShrinkingScreenE2E, TheCaptionComesBackInSightAfterTheScreenShrinks) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    // The window as it comes up on the shrunk screen: its caption strip, the part that must be in sight.
    const testsupport::HeadlessMainWindow shrunk = testsupport::RenderMainWindow(list.Text(), {800, 600});
    ASSERT_EQ(shrunk.window.right, 800);
    ASSERT_EQ(shrunk.window.top, 0);
    constexpr int kCaption = 72;
    const auto caption =
        testsupport::Crop(*shrunk.picture, RECT{-shrunk.window.left, 0, 800 - shrunk.window.left, kCaption});
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    const std::optional<RECT> before = WaitForWindow(kMainWindow, std::chrono::seconds(30));
    ASSERT_TRUE(before.has_value()) << Output();
    ASSERT_GT(before->right, 800) << "the main window at " << Told(*before);

    ASSERT_TRUE(Xrandr({"--output", "screen", "--off", "--fb", "800x600"}));
    std::optional<RECT> after;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            after = ShownWindow(kMainWindow);
            return after && after->right == 800 && after->top == 0;
        },
        std::chrono::seconds(30)))
        << "the main window at " << (after ? Told(*after) : std::string("nowhere")) << "\n"
        << Output();
    // The caption with its buttons shows on the screen as it renders headless (the window's soft edge, where the
    // desktop shows through, left out).
    double share = 1.0;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        auto shown = testsupport::Screenshot(display, DefaultRootWindow(display), RECT{0, 0, 800, kCaption});
        share = shown ? testsupport::DifferingShare(*shown, *caption, 20) : 1.0;
        return share <= 0.02;
    })) << share;
    SaveWholeScreen("e2e_shrunk_screen.png");
}
