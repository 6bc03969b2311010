// The launcher program under a real window manager (openbox on an Xvfb of the test's own): its frame is an
// ordinary managed window with the launcher's title and no decorations, looking as its headless rendering; the
// main window is shown inside it, one window to the manager; the dialogs are transient dialogs out of the taskbar;
// a dialog opened by a hot key takes the keyboard; a box without owner stands over the window it opened over, with a taskbar entry of its own, and the manager's window cycling brings it back; the
// manager's moves reach the window layer, so the main window and its background stay together;
// the manager's minimise and restore reach the launcher; a second start brings the frame to the front, covered or
// minimised; closing through the manager closes the launcher.
#include "LauncherE2E.h"

#include "core/text/TextConv.h"
#include "support/WaitUntil.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"
#include "windows/VersionBox.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace {

// The frame's text: the caption the launcher's settings give by default.
const std::wstring kCaption = L"自动更新";

class ManagedWindowsE2E : public testsupport::LauncherE2E {
protected:
    void SetUp() override { SetUpUnderWindowManager(); }

    // The launcher, minimising to the taskbar; the frame once the manager manages it, and
    // where the headless rendering puts it and what it shows there.
    void StartManagedLauncher() {
        testsupport::ServerListBuilder list = testsupport::OneServerList();
        ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, false));
        {
            testsupport::HeadlessLauncherWindows windows(list.Text());
            expectedRect = windows.WindowRect();
            expectedPicture = testsupport::Crop(*windows.driver->Screenshot(), expectedRect);
        }
        ASSERT_NO_FATAL_FAILURE(StartLauncher());
        ASSERT_TRUE(testsupport::WaitUntil([&] { return (frame = Frame()) != 0 && MainDialog() != 0; },
                                           std::chrono::seconds(30)))
            << Output() << Log();
    }

    POINT ScreenPlace(Window window) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // The override-redirect windows shown now: the launcher shows none here, so they are the manager's own
    // (such as the list of its window cycling).
    std::set<Window> OverrideRedirectWindows() {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::set<Window> shown;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect &&
                    attributes.map_state == IsViewable)
                    shown.insert(children[i]);
            }
        if (children)
            XFree(children);
        return shown;
    }
    // A request to the manager about a client, as pagers and panels send it.
    void AskManager(Window client, const char* message, std::initializer_list<long> data) {
        testsupport::AskWindowManager(display, client, message, data);
    }

    RECT expectedRect{};
    std::unique_ptr<gui::Bitmap> expectedPicture;
    Window frame = 0;
};

TEST_F(ManagedWindowsE2E, FrameIsAManagedWindowWithTheLaunchersTitleAndLooksAsHeadless) {
    ASSERT_NO_FATAL_FAILURE(StartManagedLauncher());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return WmState(frame) == NormalState; }, std::chrono::seconds(10)));
    EXPECT_EQ(Utf8Property(frame, "_NET_WM_NAME"), WideToUtf8(kCaption));
    EXPECT_TRUE(HasAtom(frame, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"));
    EXPECT_FALSE(HasAtom(frame, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
    // The main window is shown inside it: the manager lists the frame alone.
    const Window main = MainDialog();
    EXPECT_NE(main, 0u);
    EXPECT_EQ(LauncherClients(), std::vector<unsigned long>{frame});
    // No decorations, and both where the window layer put them.
    EXPECT_EQ(Longs(frame, "_NET_FRAME_EXTENTS", XA_CARDINAL), (std::vector<unsigned long>{0, 0, 0, 0}));
    // The manager places the main window a moment after it takes it in: its place is waited for.
    const POINT place{expectedRect.left, expectedRect.top};
    EXPECT_EQ(ScreenPlace(frame), place);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ScreenPlace(main) == place; }, std::chrono::seconds(10)))
        << "the main window is at " << ScreenPlace(main).x << ", " << ScreenPlace(main).y;
    // The soft edge shows the desktop through its shadow: the border is left out, as without a manager.
    EXPECT_TRUE(WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_main", {.edge = 24}));
}

TEST_F(ManagedWindowsE2E, DialogOpenedByAHotKeyIsTransientAndTakesTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(StartManagedLauncher());
    // Ctrl+Alt+Shift+Z: the server address dialog over the main window.
    testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_z);
    Window dialog = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (dialog = ClientNamed(L"指定游戏服务器IP与端口")) != 0; },
                                       std::chrono::seconds(20)))
        << Titles() << Log();
    EXPECT_EQ(TransientFor(dialog), frame); // the main window's dialog, over the one window it is shown in
    EXPECT_TRUE(HasAtom(dialog, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(HasAtom(dialog, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Focus() == dialog; }, std::chrono::seconds(10)))
        << "focus on " << Focus() << ", the dialog is " << dialog;
    // Escape typed now reaches the dialog, which closes.
    EXPECT_TRUE(EscapeCloses(dialog)) << Titles();
}

// The version box has no owner: it stands over the main window, which had the keyboard as it opened (a dialog
// transient for the launcher's frame), with an entry of its own in the manager's lists. The main window is no part of
// its run: a click there takes the keyboard, the box staying over it, and the manager's window cycling (Alt+Tab)
// brings the keyboard back to the box.
TEST_F(ManagedWindowsE2E, BoxWithoutOwnerComesBackByTheManagersWindowCycling) {
    ASSERT_NO_FATAL_FAILURE(StartManagedLauncher());
    ASSERT_TRUE(
        WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_before_box", {.edge = 24}));
    // The box as it renders headless: the ids of the list (agent 12, group 3) and of this build.
    const testsupport::RenderedBox rendered =
        testsupport::RenderMsgBox(L"版本信息\r\n" + VersionBoxText("12", "3", "", "", BuildIdentification()), RECT{});
    // Ctrl+Alt+Shift+I: the version box.
    testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_i);
    Window box = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (box = ClientNamed(L"版本信息")) != 0; }, std::chrono::seconds(20)))
        << Titles() << Log();
    EXPECT_EQ(TransientFor(box), frame);
    EXPECT_TRUE(HasAtom(box, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_FALSE(HasAtom(box, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_FALSE(HasAtom(box, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_PAGER"));
    const auto boxInFront = [&] { return Focus() == box && StackingIndex(box) > StackingIndex(frame); };
    EXPECT_TRUE(testsupport::WaitUntil(boxInFront, std::chrono::seconds(10)))
        << "focus on " << Focus() << ", the box is " << box;
    EXPECT_TRUE(WaitForPicture(*rendered.picture, {rendered.area.left, rendered.area.top}, "e2e_wm_box"));

    // A click on the main window (the empty part of its server tree) gives it the keyboard; the box stays over it.
    testsupport::ClickAt(display, {expectedRect.left + 150, expectedRect.top + 300});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Focus() != box && Focus() != 0; }, std::chrono::seconds(10)))
        << "focus on " << Focus() << ", the box is " << box;
    EXPECT_GT(StackingIndex(box), StackingIndex(frame));
    EXPECT_TRUE(WaitForPicture(*rendered.picture, {rendered.area.left, rendered.area.top}, "e2e_wm_box_over_main"));
    // Alt+Tab: the manager cycles to the box, which comes to the front with the keyboard. Alt is held until the
    // manager shows its list of windows, as a player holds it.
    const std::set<Window> before = OverrideRedirectWindows();
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L), tab = XKeysymToKeycode(display, XK_Tab);
    XTestFakeKeyEvent(display, alt, True, 0);
    XTestFakeKeyEvent(display, tab, True, 0);
    XTestFakeKeyEvent(display, tab, False, 0);
    XSync(display, False);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return OverrideRedirectWindows() != before; }, std::chrono::seconds(10)));
    XTestFakeKeyEvent(display, alt, False, 0);
    XSync(display, False);
    EXPECT_TRUE(testsupport::WaitUntil(boxInFront, std::chrono::seconds(10)))
        << "focus on " << Focus() << ", the box is " << box;
    EXPECT_TRUE(WaitForPicture(*rendered.picture, {rendered.area.left, rendered.area.top}, "e2e_wm_box_back"));
    // Enter answers it.
    testsupport::TypeKeys(display, {}, XK_Return);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !Listed(box); }, std::chrono::seconds(10)))
        << Titles();
}

TEST_F(ManagedWindowsE2E, MovesByTheManagerKeepTheMainWindowOverItsBackground) {
    ASSERT_NO_FATAL_FAILURE(StartManagedLauncher());
    const Window main = MainDialog();
    // Once the launcher has shown the list it moves its windows no more.
    ASSERT_TRUE(
        WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_main_loaded", {.edge = 24}));
    // A pager moves the frame (gravity static, from a pager): the main window follows it.
    const POINT moved{expectedRect.left - 60, expectedRect.top - 40};
    AskManager(frame, "_NET_MOVERESIZE_WINDOW", {StaticGravity | (1 << 8) | (1 << 9) | (2 << 12), moved.x, moved.y});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ScreenPlace(frame) == moved && ScreenPlace(main) == moved; },
                                       std::chrono::seconds(10)))
        << ScreenPlace(frame).x << "," << ScreenPlace(frame).y << " " << ScreenPlace(main).x << ","
        << ScreenPlace(main).y;
    // The player drags the main window by its title bar: the launcher moves both, and the manager keeps them there.
    const POINT grip{moved.x + 600, moved.y + 40};
    const POINT dropped{moved.x + 60, moved.y + 50};
    testsupport::DragFromTo(display, grip, {grip.x + 60, grip.y + 50});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ScreenPlace(frame) == dropped && ScreenPlace(main) == dropped; },
                                       std::chrono::seconds(10)))
        << ScreenPlace(frame).x << "," << ScreenPlace(frame).y << " " << ScreenPlace(main).x << ","
        << ScreenPlace(main).y;
    EXPECT_TRUE(WaitForPicture(*expectedPicture, dropped, "e2e_wm_main_dragged", {.edge = 24}));
}

TEST_F(ManagedWindowsE2E, MinimiseAndRestoreByTheManagerReachTheLauncher) {
    ASSERT_NO_FATAL_FAILURE(StartManagedLauncher());
    ASSERT_TRUE(WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_before_minimise",
                               {.edge = 24}));
    const auto wmState = [&](Window window) {
        const auto state = Longs(window, "WM_STATE", Intern("WM_STATE"));
        return state.empty() ? -1L : static_cast<long>(state[0]);
    };
    // The taskbar minimises the frame (WM_CHANGE_STATE to IconicState): the launcher minimises with its main
    // window, and a repaint meanwhile does not bring it back.
    ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return wmState(frame) == IconicState; }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitUntilGone(expectedRect));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(wmState(frame), IconicState);
    // The taskbar restores it: both come back where they were, drawn.
    AskManager(frame, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return wmState(frame) == NormalState; }, std::chrono::seconds(10)));
    EXPECT_TRUE(
        WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_restored", {.edge = 24}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(wmState(frame), NormalState);
}

TEST_F(ManagedWindowsE2E, SecondStartBringsTheFrameToTheFront) {
    ASSERT_NO_FATAL_FAILURE(StartManagedLauncher());
    // Once the list is shown the launcher has shown and raised all it shows at its start.
    ASSERT_TRUE(WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_before_second_start",
                               {.edge = 24}));
    const Window other = OtherProgramWindow();
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return StackingIndex(frame) < StackingIndex(other); }, std::chrono::seconds(10)));

    const pid_t first = launcher;
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    const pid_t second = std::exchange(launcher, first);
    int status = 0;
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return waitpid(second, &status, WNOHANG) == second; }, std::chrono::seconds(20)));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            const Window active = ActiveWindow();
            return active == frame && StackingIndex(frame) > StackingIndex(other);
        },
        std::chrono::seconds(10)))
        << "active " << ActiveWindow() << ", the frame " << frame;
    EXPECT_TRUE(LauncherRunning());
}

TEST_F(ManagedWindowsE2E, SecondStartRestoresTheMinimisedLauncher) {
    ASSERT_NO_FATAL_FAILURE(StartManagedLauncher());
    ASSERT_TRUE(WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_before_minimised_start",
                               {.edge = 24}));
    const auto wmState = [&](Window window) {
        const auto state = Longs(window, "WM_STATE", Intern("WM_STATE"));
        return state.empty() ? -1L : static_cast<long>(state[0]);
    };
    ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return wmState(frame) == IconicState; }, std::chrono::seconds(10)));

    const int status = StartSecondLauncher();
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return wmState(frame) == NormalState && Focus() == frame; }, std::chrono::seconds(10)))
        << "focus on " << Focus() << ", the frame is " << frame;
    EXPECT_TRUE(WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_minimised_second_start",
                               {.edge = 24}));
}

TEST_F(ManagedWindowsE2E, ClosingThroughTheManagerClosesTheLauncher) {
    ASSERT_NO_FATAL_FAILURE(StartManagedLauncher());
    // Once the list is shown the launcher is idle, and closes as its close button closes it.
    ASSERT_TRUE(
        WaitForPicture(*expectedPicture, {expectedRect.left, expectedRect.top}, "e2e_wm_before_close", {.edge = 24}));
    // A panel's close: the manager sends the frame WM_DELETE_WINDOW.
    AskManager(frame, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
    int status = -1;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return LauncherEnded(&status); }, std::chrono::seconds(20))) << Log();
    EXPECT_TRUE(WIFEXITED(status)) << status;
}

} // namespace
