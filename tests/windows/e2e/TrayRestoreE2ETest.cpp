// Minimising into the tray and restoring from it, on an X server of the test's own with a tray host, without and
// with a window manager (openbox), by the tray icon and by a second start: each time the main window comes back
// over its background with every control drawn, as its headless rendering shows it, and has the keyboard.
#include "LauncherE2E.h"

#include "support/WaitUntil.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

using testsupport::Crop;

class TrayRestoreE2E : public testsupport::LauncherE2E, public ::testing::WithParamInterface<bool> {
protected:
    TrayRestoreE2E() : LauncherE2E(testsupport::kE2EScreen, true) {}
    void SetUp() override { UnderManager() ? SetUpUnderWindowManager() : LauncherE2E::SetUp(); }
    bool UnderManager() const { return GetParam(); }

    // The main window as the launcher renders it headless with `list`: its place, its picture and its minimise
    // button's centre.
    void RenderHeadless(testsupport::ServerListBuilder& list) {
        testsupport::HeadlessLauncherWindows windows(list.Text());
        window = windows.WindowRect();
        picture = Crop(*windows.driver->Screenshot(), window);
        minimise = gui::HeadlessDriver::CentreOf(windows.Main().m_BtnMainWndMini);
    }
    // Waits until the main window (and its background) no longer shows.
    bool WaitUntilGone() {
        return testsupport::WaitUntil(
            [&] {
                const auto shown = testsupport::ShownTopLevelWindows(display);
                return std::find(shown.begin(), shown.end(), window) == shown.end();
            },
            std::chrono::seconds(10));
    }

    // The launcher's background window as the manager lists it: its client with no WM_TRANSIENT_FOR.
    Window Frame() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Window> clients;
        if (XGetWindowProperty(display, DefaultRootWindow(display),
                               XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0, 1024, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data && format == 32)
            clients.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        if (data)
            XFree(data);
        for (Window client : clients) {
            Window owner = 0;
            XClassHint hint{};
            const bool launchers = XGetClassHint(display, client, &hint) && hint.res_name &&
                                   std::string(hint.res_name) == "Vudazezore.exe";
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
            if (launchers && !XGetTransientForHint(display, client, &owner))
                return client;
        }
        return 0;
    }
    // The taskbar minimises the frame (WM_CHANGE_STATE to IconicState, as a pager asks it).
    void MinimiseByTheManager() {
        const Window frame = Frame();
        ASSERT_NE(frame, 0u);
        testsupport::AskWindowManager(display, frame, "WM_CHANGE_STATE", {IconicState});
    }

    RECT window{};
    std::unique_ptr<gui::Bitmap> picture;
    POINT minimise{};
};

TEST_P(TrayRestoreE2E, TheMainWindowComesBackWholeAndFocusedEveryTime) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, true));
    ASSERT_NO_FATAL_FAILURE(RenderHeadless(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    // The soft edge shows the desktop through its shadow: the border is left out.
    ASSERT_TRUE(WaitForPicture(*picture, {window.left, window.top}, "e2e_tray_before", {.edge = 24}));

    // Twice by the window's own button; under a manager once more by the manager's minimise, which the launcher
    // takes into the tray too.
    std::vector<bool> byTheManager{false, false};
    if (UnderManager())
        byTheManager.push_back(true);
    for (size_t round = 0; round < byTheManager.size(); ++round) {
        const std::string name = "e2e_tray_restored_" + std::to_string(round);
        if (byTheManager[round])
            ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
        else
            testsupport::ClickAt(display, minimise);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return trayHost->DockedIcons().size() == round + 1; },
                                           std::chrono::seconds(10)))
            << Log();
        // Gone from the screen, both the main window and its background.
        EXPECT_TRUE(WaitUntilGone());
        testsupport::ClickAt(display, trayHost->IconCentre(round));
        ASSERT_TRUE(WaitForPicture(*picture, {window.left, window.top}, name, {.edge = 24, .slack = 0}));
        EXPECT_TRUE(testsupport::WaitUntil([&] { return KeyboardPlace() == window; }, std::chrono::seconds(10)))
            << name << ": the keyboard is elsewhere";
    }
    EXPECT_TRUE(LauncherRunning());
}

// A second start while the launcher sits in the tray restores it as the tray icon does: the first launcher's main
// window comes back whole and with the keyboard, and the second start ends.
TEST_P(TrayRestoreE2E, ASecondStartBringsTheLauncherOutOfTheTray) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, true));
    ASSERT_NO_FATAL_FAILURE(RenderHeadless(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*picture, {window.left, window.top}, "e2e_tray_second_before", {.edge = 24}));
    testsupport::ClickAt(display, minimise);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return trayHost->DockedIcons().size() == 1; }, std::chrono::seconds(10)))
        << Log();
    ASSERT_TRUE(WaitUntilGone());

    const int status = StartSecondLauncher();
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_TRUE(WaitForPicture(*picture, {window.left, window.top}, "e2e_tray_second_start", {.edge = 24, .slack = 0}));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return KeyboardPlace() == window; }, std::chrono::seconds(10)))
        << "the keyboard is elsewhere";
    EXPECT_TRUE(LauncherRunning());
}

INSTANTIATE_TEST_SUITE_P(Desktops, TrayRestoreE2E, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderOpenbox" : "WithoutManager";
                         });

} // namespace
