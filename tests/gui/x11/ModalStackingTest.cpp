// The stacking of a box over the windows it stands over, on a real X server (an Xvfb of the test's own, no manager):
// a box on top with the window between it and the blocked window covered still counts as below (the window between
// standing over a dialog the blocked window hosts), and raising its chain puts every window of it back in order.
#include "platform/gui/present/X11ModalOrder.h"
#include "support/x11/Xvfb.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

TEST(ModalStacking, AWindowBetweenTheBoxAndTheBlockedWindowCountsAndComesBackUp) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    testsupport::Xvfb server;
    ASSERT_FALSE(server.Display().empty());
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const auto make = [&](Window over) {
        const Window window = XCreateSimpleWindow(display, root, 10, 10, 200, 150, 0, 0, 0);
        if (over != None)
            XSetTransientForHint(display, window, over);
        XMapWindow(display, window);
        return window;
    };
    // Bottom to top: the registration window, another program's window, the main window a manager raised over
    // them, the box.
    const Window main = make(None);
    // The dialog the main window hosts inside itself, which the registration window stands over.
    const Window hosted = XCreateSimpleWindow(display, main, 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(display, hosted);
    const Window registration = make(hosted);
    const Window box = make(registration);
    const Window other = make(None);
    XLowerWindow(display, other);
    XLowerWindow(display, registration);
    XSync(display, False);

    EXPECT_FALSE(gui::StandsBelow(display, root, box, main));
    EXPECT_TRUE(gui::ChainStandsBelow(display, root, box, main));
    EXPECT_FALSE(gui::ChainStandsBelow(display, root, box, registration));
    // Over a window out of its chain only the box itself counts.
    EXPECT_FALSE(gui::ChainStandsBelow(display, root, box, other));

    gui::RaiseChain(display, root, box);
    XSync(display, False);
    EXPECT_TRUE(gui::StandsBelow(display, root, main, registration));
    EXPECT_TRUE(gui::StandsBelow(display, root, registration, box));
    EXPECT_FALSE(gui::ChainStandsBelow(display, root, box, main));
    XCloseDisplay(display);
}

} // namespace
