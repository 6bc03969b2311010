// The launcher program while the desktop around it changes, on an X server of the test's own (Xvfb) with a tray
// host: a window manager killed outright leaves its check window named on the root window, and a launcher started
// then runs without a manager; a compositing manager that stops has every window drawn at once as without one,
// and one that starts again has them drawn for blending; a window manager replaced or quitting while the launcher
// is shown, minimised or in the tray leaves the main window whole over its background with the tree taking keys;
// a manager that starts after the launcher takes its windows as its own.
//
// The compositing manager is a stand-in that only holds its selection: Xvfb composites nothing and shows each
// window's own pixels, as a desktop does once its compositor has stopped. A window drawn for blending there shows
// its premultiplied pixels, black where they are transparent.
#include "LauncherE2E.h"

#include "support/WaitUntil.h"
#include "support/x11/TestCompositorSelection.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

class DesktopChangesE2E : public testsupport::LauncherE2E {
protected:
    DesktopChangesE2E() : LauncherE2E(testsupport::kE2EScreen, /*withTray=*/true) {}

    // Starts openbox into `into` (replacing the manager running, when asked); skips the test when openbox is not
    // installed.
    void StartWindowManager(std::unique_ptr<testsupport::TestWindowManager>& into, bool replace = false) {
        if (!testsupport::TestWindowManager::Installed())
            GTEST_SKIP() << "openbox is not installed (package openbox)";
        into = std::make_unique<testsupport::TestWindowManager>(xvfb->Display(), replace);
        ASSERT_TRUE(into->Running()) << "openbox did not start";
    }

    // Down typed now moves the tree from the server's group back to the server.
    void DownMovesTheTree(const std::string& name) {
        testsupport::TypeKeys(display, {}, XK_Down);
        EXPECT_TRUE(TreeShows(headless, *headless.serverPicked, name)) << Output();
    }
    // The rectangles of a window's bounding shape (one covering the window when it is not cut).
    std::vector<RECT> BoundingShape(unsigned long window) {
        std::vector<RECT> rectangles;
        int count = 0, ordering = 0;
        if (XRectangle* shape = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering)) {
            for (int i = 0; i < count; ++i)
                rectangles.push_back(MakeRect(shape[i].x, shape[i].y, shape[i].width, shape[i].height));
            XFree(shape);
        }
        return rectangles;
    }
    // Whether the main window (one X window with its background) has its bounding shape cut to its mostly opaque
    // pixels (`cut`), or whole.
    bool ShapesCut(bool cut) {
        const std::vector<unsigned long> windows = XWindowsAt(headless.window);
        const RECT whole = MakeRect(0, 0, headless.window.Width(), headless.window.Height());
        return windows.size() == 1 && (cut ? BoundingShape(windows[0]).size() > 1
                                           : BoundingShape(windows[0]) == std::vector<RECT>{whole});
    }
    // The share of the main window's wholly transparent points (its key colour) that show black: its own
    // premultiplied pixels, unblended.
    double KeyedShownBlack(const gui::Bitmap& screen) {
        const long black = std::count_if(headless.keyed.begin(), headless.keyed.end(), [&](const POINT& p) {
            return testsupport::NearColour(screen.Row(p.y)[p.x], 0, 8);
        });
        return static_cast<double>(black) / static_cast<double>(headless.keyed.size());
    }

    testsupport::HeadlessMainWindow headless;
};

// A manager killed by SIGKILL leaves _NET_SUPPORTING_WM_CHECK on the root window naming its destroyed window. A
// launcher started then places its own windows, shows its main window whole and takes clicks and keys in the tree.
TEST_F(DesktopChangesE2E, StartsAfterTheWindowManagerWasKilled) {
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(manager));
    if (IsSkipped())
        return;
    manager->Kill();
    const auto check = Longs(DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    ASSERT_EQ(check.size(), 1u);
    XWindowAttributes attributes;
    ASSERT_FALSE(XGetWindowAttributes(display, check[0], &attributes)) << "the check window outlived the manager";

    ASSERT_NO_FATAL_FAILURE(StartWithList(headless, false));
    ASSERT_TRUE(ShowsWhole(headless, "e2e_desktop_after_kill"));
    EXPECT_TRUE(LauncherRunning()) << Output();
    ASSERT_NO_FATAL_FAILURE(KeyboardToTheTree(headless));
    DownMovesTheTree("e2e_desktop_after_kill_down");
    EXPECT_TRUE(LauncherRunning()) << Output();
}

// Started under a compositor, the launcher draws for blending: its window's shape whole, its premultiplied pixels
// raw around its body (the test's compositor blends nothing). When the compositor stops, the main window shows at
// once as a launcher started without one draws it: whole, with the desktop around its body. When a compositor
// starts again it is drawn for blending again. Where the main window's key colour lies its background shows
// throughout, never black.
TEST_F(DesktopChangesE2E, CompositorThatStopsAndStartsAgainChangesTheLook) {
    const std::unique_ptr<gui::Bitmap> desktop = PlainDesktop();
    ASSERT_TRUE(desktop);
    testsupport::TestCompositorSelection compositor(xvfb->Display());
    ASSERT_TRUE(compositor.Own());
    ASSERT_NO_FATAL_FAILURE(StartWithList(headless, false));
    ASSERT_GT(headless.keyed.size(), 1000u);
    ASSERT_GT(headless.around.size(), 1000u);
    const auto drawnForBlending = [&](const gui::Bitmap& screen, std::string& found) {
        const double around = testsupport::DifferingShareAt(screen, *desktop, headless.around);
        found = std::to_string(around) + " of the points around the body differ from the desktop, " +
                std::to_string(KeyedShownBlack(screen)) + " of the key colour points show black";
        return around > 0.9 && KeyedShownBlack(screen) < 0.01;
    };
    ASSERT_TRUE(WaitForScreen("e2e_desktop_blended_at_start.png", drawnForBlending));

    ASSERT_TRUE(compositor.Release());
    EXPECT_TRUE(ShowsWhole(headless, "e2e_desktop_compositor_stopped"));
    EXPECT_TRUE(
        WaitForScreen("e2e_desktop_compositor_stopped_around.png", [&](const gui::Bitmap& screen, std::string& found) {
            const double around = testsupport::DifferingShareAt(screen, *desktop, headless.around);
            found = std::to_string(around) +
                    " of the points around the body differ from the "
                    "desktop, " +
                    std::to_string(KeyedShownBlack(screen)) + " of the key colour points show black";
            return around < 0.01 && KeyedShownBlack(screen) < 0.01;
        }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ShapesCut(true); }, std::chrono::seconds(10)));

    ASSERT_TRUE(compositor.Own());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ShapesCut(false); }, std::chrono::seconds(10)))
        << "the windows' shapes are still cut\n"
        << Output();
    EXPECT_TRUE(WaitForScreen("e2e_desktop_compositor_back.png", drawnForBlending));
    EXPECT_NE(Output().find("desktop: the compositing manager stopped"), std::string::npos) << Output();
    EXPECT_TRUE(LauncherRunning()) << Output();
}

// The window manager replaced by another, or quitting, while the launcher is shown, minimised onto the taskbar or
// in the tray.
enum class ManagerChange { Replaced, Quits };
enum class LauncherState { Shown, Minimised, InTheTray };
struct ManagerRound {
    const char* name;
    ManagerChange change;
    LauncherState state;
};
void PrintTo(const ManagerRound& round, std::ostream* out) {
    *out << round.name;
}
const ManagerRound kManagerRounds[] = {
    {"ReplacedWhileShown", ManagerChange::Replaced, LauncherState::Shown},
    {"ReplacedWhileMinimised", ManagerChange::Replaced, LauncherState::Minimised},
    {"ReplacedWhileInTheTray", ManagerChange::Replaced, LauncherState::InTheTray},
    {"QuitsWhileShown", ManagerChange::Quits, LauncherState::Shown},
    {"QuitsWhileMinimised", ManagerChange::Quits, LauncherState::Minimised},
    {"QuitsWhileInTheTray", ManagerChange::Quits, LauncherState::InTheTray},
};

class ManagerChangeE2E : public DesktopChangesE2E, public ::testing::WithParamInterface<ManagerRound> {};

// After the change (and a second start, when the launcher is in the tray or minimised) the main window stands whole
// over its background, and Down typed into it moves the tree: the keyboard came back to the window that had it. A
// window the leaving manager had minimised is shown again when no manager follows, as the manager maps it back as it
// goes; a manager that replaces it lists the launcher minimised, as it does other programs' windows.
TEST_P(ManagerChangeE2E, TheMainWindowStaysWholeAndTakesKeys) {
    const ManagerRound& round = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(manager));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(StartWithList(headless, round.state == LauncherState::InTheTray));
    ASSERT_TRUE(ShowsWhole(headless, std::string("e2e_desktop_before_") + round.name));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Frame() != 0 && MainDialog() != 0; })) << Titles();
    ASSERT_NO_FATAL_FAILURE(KeyboardToTheTree(headless));
    switch (round.state) {
    case LauncherState::Shown:
        break;
    case LauncherState::Minimised:
        ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
        ASSERT_TRUE(WaitUntilGone(headless.window));
        break;
    case LauncherState::InTheTray:
        testsupport::ClickAt(display, headless.minimise);
        ASSERT_TRUE(
            testsupport::WaitUntil([&] { return trayHost->DockedIcons().size() == 1; }, std::chrono::seconds(10)))
            << Output();
        ASSERT_TRUE(WaitUntilGone(headless.window));
        break;
    }

    const size_t seen = ManagerChangesSeen();
    std::unique_ptr<testsupport::TestWindowManager> replacing;
    if (round.change == ManagerChange::Replaced) {
        ASSERT_NO_FATAL_FAILURE(StartWindowManager(replacing, /*replace=*/true));
        manager->Reap();
    } else {
        ASSERT_TRUE(manager->Quit()) << "openbox did not quit";
    }
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ManagerChangesSeen() > seen; }, std::chrono::seconds(10)))
        << Output();
    // Out of the tray by its icon after a replace, by a second start after a quit.
    if (round.state == LauncherState::InTheTray) {
        EXPECT_TRUE(WaitUntilGone(headless.window)) << "the launcher left the tray";
        if (round.change == ManagerChange::Replaced) {
            testsupport::ClickAt(display, trayHost->IconCentre(0));
        } else {
            const int status = StartSecondLauncher();
            EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
        }
    }
    if (round.state == LauncherState::Minimised && round.change == ManagerChange::Replaced) {
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            const unsigned long frame = Frame();
            const auto state = frame ? Longs(frame, "WM_STATE", Intern("WM_STATE")) : std::vector<unsigned long>{};
            return !state.empty() && state[0] == IconicState;
        })) << "the new manager does not list the launcher minimised: "
            << Titles();
        EXPECT_EQ(WindowsAt(headless.window), 0) << "the launcher came back by itself";
        const int status = StartSecondLauncher();
        EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    }
    EXPECT_TRUE(ShowsWhole(headless, std::string("e2e_desktop_after_") + round.name));
    if (round.change == ManagerChange::Replaced) {
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Frame() != 0 && MainDialog() != 0; }))
            << "the new manager does not list the launcher's windows: " << Titles();
    }
    DownMovesTheTree(std::string("e2e_desktop_down_after_") + round.name);
    // A second start finds the launcher as the desktop now is and brings it forward, still whole and taking keys.
    const int status = StartSecondLauncher();
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_TRUE(ShowsWhole(headless, std::string("e2e_desktop_second_start_") + round.name));
    testsupport::TypeKeys(display, {}, XK_Up);
    EXPECT_TRUE(TreeShows(headless, *headless.groupPicked, std::string("e2e_desktop_up_") + round.name)) << Output();
    EXPECT_TRUE(LauncherRunning()) << Output();
}

INSTANTIATE_TEST_SUITE_P(Rounds, ManagerChangeE2E, ::testing::ValuesIn(kManagerRounds),
                         [](const ::testing::TestParamInfo<ManagerRound>& info) { return info.param.name; });

// Started without a manager, the launcher hands its windows to one that starts later: the frame with the main
// window inside it is a client of it, a dialog opened then is transient for the frame, and a second start brings
// the frame to the front.
TEST_F(DesktopChangesE2E, AManagerThatStartsLaterTakesTheWindows) {
    ASSERT_NO_FATAL_FAILURE(StartWithList(headless, false));
    ASSERT_TRUE(ShowsWhole(headless, "e2e_desktop_unmanaged"));
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(manager));
    if (IsSkipped())
        return;
    unsigned long frame = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (frame = Frame()) != 0 && MainDialog() != 0; })) << Output();
    // Listed among the manager's clients once it has taken it in whole.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            const auto clients = Longs(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW);
            return std::find(clients.begin(), clients.end(), frame) != clients.end();
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(ShowsWhole(headless, "e2e_desktop_managed"));

    // Ctrl+Alt+Shift+Z: the server address dialog over the main window.
    testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_z);
    unsigned long dialog = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (dialog = ClientNamed(L"指定游戏服务器IP与端口")) != 0; },
                                       std::chrono::seconds(20)))
        << Titles() << Output();
    EXPECT_EQ(TransientFor(dialog), frame);
    EXPECT_TRUE(EscapeCloses(dialog)) << Titles();

    const unsigned long other = OtherProgramWindow();
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return StackingIndex(frame) < StackingIndex(other); }, std::chrono::seconds(10)));
    const int status = StartSecondLauncher();
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            const unsigned long active = ActiveWindow();
            return active == frame && StackingIndex(frame) > StackingIndex(other);
        },
        std::chrono::seconds(10)))
        << "active " << ActiveWindow() << ", the frame " << frame;
    EXPECT_TRUE(LauncherRunning()) << Output();
}

} // namespace
