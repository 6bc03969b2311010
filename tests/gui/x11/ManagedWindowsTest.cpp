// What the window layer learns from a window manager's notices, on a real X server (an Xvfb of the test's own)
// with the test playing the manager: only the manager's own notices of a window in its frame tell a move.
#include "platform/gui/present/X11ManagedWindow.h"
#include "support/x11/Xvfb.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xlib.h>

namespace {

class ManagerNotices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(server.Display().empty());
        display = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        managed = std::make_unique<gui::ManagedWindows>(display, DefaultScreen(display));
    }
    void TearDown() override {
        managed.reset();
        if (display)
            XCloseDisplay(display);
    }

    // The next notice about `window`, as the window layer reads it.
    gui::ManagerReport NextReport(Window window, int type) {
        XSync(display, False);
        XEvent event{};
        if (!XCheckTypedWindowEvent(display, window, type, &event)) {
            ADD_FAILURE() << "no event of type " << type;
            return {};
        }
        EXPECT_TRUE(gui::ManagedWindows::IsManagerEvent(event));
        return managed->Read(event);
    }

    testsupport::Xvfb server;
    Display* display = nullptr;
    Window root = 0;
    std::unique_ptr<gui::ManagedWindows> managed;
};

TEST_F(ManagerNotices, OnlyTheManagersOwnNoticesOfAFramedWindowTellAMove) {
    using Kind = gui::ManagerReport::Kind;
    const Window client = XCreateSimpleWindow(display, root, 0, 0, 100, 80, 0, 0, 0);
    XSelectInput(display, client, gui::ManagedWindows::EventMask());

    // A manager without frames moves the window itself: the server's notice gives its place on the screen.
    XMoveWindow(display, client, 40, 30);
    gui::ManagerReport report = NextReport(client, ConfigureNotify);
    EXPECT_EQ(report.kind, Kind::Moved);
    EXPECT_EQ(report.position.x, 40);
    EXPECT_EQ(report.position.y, 30);

    // Put into a frame that is still on its way to its place, and fitted into it: passing places, no move.
    const Window frame = XCreateSimpleWindow(display, root, 196, 112, 120, 100, 0, 0, 0);
    XReparentWindow(display, client, frame, 0, 0);
    EXPECT_EQ(NextReport(client, ReparentNotify).kind, Kind::Nothing);
    XMoveWindow(display, client, 4, 6);
    EXPECT_EQ(NextReport(client, ConfigureNotify).kind, Kind::Nothing);

    // The manager tells of the move it made, with the place on the screen.
    XEvent notice{};
    notice.xconfigure.type = ConfigureNotify;
    notice.xconfigure.display = display;
    notice.xconfigure.event = client;
    notice.xconfigure.window = client;
    notice.xconfigure.x = 180;
    notice.xconfigure.y = 100;
    notice.xconfigure.width = 100;
    notice.xconfigure.height = 80;
    XSendEvent(display, client, False, StructureNotifyMask, &notice);
    report = NextReport(client, ConfigureNotify);
    EXPECT_EQ(report.kind, Kind::Moved);
    EXPECT_EQ(report.position.x, 180);
    EXPECT_EQ(report.position.y, 100);
}

} // namespace
