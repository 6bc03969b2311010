// What a window that draws its own soft shadow tells the desktop, read back from a real X server (an Xvfb of the
// test's own): the margin around its body as _GTK_FRAME_EXTENTS (left, right, top, bottom) and _COMPTON_SHADOW 0,
// on the window and on the frame a manager puts it in (past the manager's windows in between); neither once its
// frame has no margin. A frame that is gone before it is told ends nothing.
#include "platform/gui/present/X11OwnShadow.h"
#include "platform/gui/present/XErrorTrap.h"
#include "support/x11/SystemTray.h"
#include "support/x11/Xvfb.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace {

using Longs = std::vector<unsigned long>;

// A frame whose opaque body stands `margins` in from its edges, a faint shadow around it.
std::unique_ptr<gui::Bitmap> FrameWithBody(int width, int height, const gui::FrameMargins& margins) {
    auto frame = std::make_unique<gui::Bitmap>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool body =
                x >= margins.left && x < width - margins.right && y >= margins.top && y < height - margins.bottom;
            frame->Row(y)[x] = body ? 0xFF3060A0u : gui::Premultiply(0x40000000u);
        }
    frame->MarkDirty();
    return frame;
}

class OwnShadowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(server.Display().empty());
        gui::InstallXErrorHandler();
        display = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        shadows = std::make_unique<gui::OwnShadows>(display);
    }
    void TearDown() override {
        shadows.reset();
        if (display)
            XCloseDisplay(display);
    }
    Longs Extents(Window window) {
        return testsupport::WindowLongs(display, window, "_GTK_FRAME_EXTENTS", XA_CARDINAL);
    }
    Longs NoShadow(Window window) { return testsupport::WindowLongs(display, window, "_COMPTON_SHADOW", XA_CARDINAL); }

    testsupport::Xvfb server;
    Display* display = nullptr;
    Window root = 0;
    std::unique_ptr<gui::OwnShadows> shadows;
};

TEST_F(OwnShadowsTest, TheWindowAndItsManagersFrameTellTheMarginUntilItHasNone) {
    const Window client = XCreateSimpleWindow(display, root, 0, 0, 60, 40, 0, 0, 0);
    shadows->Tell(client, *FrameWithBody(60, 40, {3, 5, 2, 7}));
    XSync(display, False);
    EXPECT_EQ(Extents(client), (Longs{3, 5, 2, 7}));
    EXPECT_EQ(NoShadow(client), (Longs{0}));

    // A manager puts it in its frame, with a window of its own in between: the frame, the root's child, is told.
    const Window frame = XCreateSimpleWindow(display, root, 10, 10, 64, 60, 0, 0, 0);
    const Window between = XCreateSimpleWindow(display, frame, 2, 18, 60, 40, 0, 0, 0);
    XReparentWindow(display, client, between, 0, 0);
    shadows->Reparented(client, between);
    XSync(display, False);
    EXPECT_EQ(NoShadow(frame), (Longs{0}));
    EXPECT_TRUE(NoShadow(between).empty());

    // Its frame drawn without a margin (an opaque window): nothing of the kind is told anywhere.
    shadows->Tell(client, *FrameWithBody(60, 40, {}));
    XSync(display, False);
    EXPECT_TRUE(Extents(client).empty());
    EXPECT_TRUE(NoShadow(client).empty());
    EXPECT_TRUE(NoShadow(frame).empty());

    // The manager lets the window go and destroys its frame before the notice of an earlier reparent is read: the
    // error is trapped, and the window alone is told from then on.
    XReparentWindow(display, client, root, 0, 0);
    XDestroyWindow(display, frame);
    shadows->Reparented(client, frame);
    shadows->Tell(client, *FrameWithBody(60, 40, {1, 1, 1, 1}));
    XSync(display, False);
    EXPECT_EQ(Extents(client), (Longs{1, 1, 1, 1}));
}

} // namespace
