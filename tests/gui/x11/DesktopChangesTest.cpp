// The presenter on a desktop that changes under it, on a real X server (an Xvfb of the test's own): a window
// manager check left behind by a manager that crashed names no manager (and ends nothing); a compositor that goes
// has every window drawn in the look of a desktop without one at once, and one that comes has them blended
// again; a window manager that starts gets the windows, one that is killed gives them back to the launcher.
#include "platform/gui/present/X11ManagedWindow.h"
#include "platform/gui/present/X11Presenter.h"
#include "platform/gui/window/Dialog.h"
#include "support/WaitUntil.h"
#include "support/x11/TestCompositorSelection.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XvfbPresenter.h"
#include "support/x11/Xvfb.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const RECT kPlace = MakeRect(60, 50, 200, 120);
constexpr int kShadow = 10;                    // the frame's see-through rim, as a skin's soft shadow
constexpr gui::Argb kBody = 0xFF3060A0;        // opaque
constexpr gui::Argb kRim = 0x40000000;         // a quarter opaque black, premultiplied

// A layered window with a see-through rim around an opaque body, as the launcher's skins are.
class RimmedWindow : public CWnd {
public:
    RimmedWindow() {
        m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) {
            auto canvas = CDC::FromHandle(reinterpret_cast<HDC>(wParam))->Canvas();
            RECT client;
            GetClientRect(&client);
            canvas->FillReplace(client, kRim);
            canvas->FillReplace(MakeRect(kShadow, kShadow, client.right - 2 * kShadow, client.bottom - 2 * kShadow),
                                kBody);
            return 1;
        });
    }
    ~RimmedWindow() override { DestroyWindow(); }
};

// The rectangles of an X window's bounding shape.
std::vector<XRectangle> Bounding(Display* display, Window window) {
    int count = 0, ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    std::vector<XRectangle> result(rectangles, rectangles + count);
    if (rectangles)
        XFree(rectangles);
    return result;
}

// Whether the bounding shape leaves out the rim: its first row is the body's.
bool RimCut(Display* display, Window window) {
    const auto shape = Bounding(display, window);
    return !shape.empty() && std::all_of(shape.begin(), shape.end(), [](const XRectangle& r) {
        return r.x >= kShadow && r.y >= kShadow;
    });
}

// What the server shows at a point of the window's body, as an opaque colour.
gui::Argb BodyPixel(Display* display, Window window) {
    XImage* image = XGetImage(display, window, kShadow + 5, kShadow + 5, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const gui::Argb pixel = 0xFF000000 | (XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

bool OverrideRedirect(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.override_redirect;
}

bool InClientList(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0,
                           1024, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* clients = reinterpret_cast<unsigned long*>(data);
        found = std::find(clients, clients + count, window) != clients + count;
    }
    if (data)
        XFree(data);
    return found;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Pumps the windows' messages until `done` holds.
template <typename Check> bool PumpUntil(Check&& done) {
    return testsupport::WaitUntil([&] {
        gui::PumpPending();
        return done();
    });
}

void SetWindowProperty(Display* display, Window on, const char* name, Window value) {
    XChangeProperty(display, on, XInternAtom(display, name, False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

} // namespace

TEST(RunningWindowManager, IsNamedByALiveCheckWindowOrTheManagersSelection) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    testsupport::Xvfb server;
    ASSERT_FALSE(server.Display().empty());
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    const Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Window other = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Window gone = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, gone);
    const Window selectionOwner = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    SetWindowProperty(d, check, "_NET_SUPPORTING_WM_CHECK", check);
    struct Case {
        const char* name;
        Window named;     // what the root's check property names (0: no property)
        bool ownsWmS0;    // a client holds WM_S0
        Window expected;
    };
    const Case cases[] = {
        {"no manager", 0, false, 0},
        {"a check window left by a manager that crashed", gone, false, 0},
        {"a window that does not name itself", other, false, 0},
        {"a live check window", check, false, check},
        {"the selection alone", 0, true, selectionOwner},
        {"a stale check beside the selection", gone, true, selectionOwner},
    };
    const Atom property = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom wmS0 = XInternAtom(d, "WM_S0", False);
    for (const Case& c : cases) {
        if (c.named)
            SetWindowProperty(d, root, "_NET_SUPPORTING_WM_CHECK", c.named);
        else
            XDeleteProperty(d, root, property);
        XSetSelectionOwner(d, wmS0, c.ownsWmS0 ? selectionOwner : None, CurrentTime);
        XSync(d, False);
        EXPECT_EQ(gui::RunningWindowManager(d, DefaultScreen(d)), c.expected) << c.name;
    }
    XCloseDisplay(d);
}

TEST(DesktopChanges, AStaleManagerCheckMeansNoManagerAndEndsNothing) {
    if (!testsupport::Xvfb::Installed() || !testsupport::TestWindowManager::Installed())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    // A manager killed while another client keeps the server up leaves its check on the root window.
    testsupport::XvfbPresenter x("640x480x24", false, [](const std::string& display) {
        testsupport::TestWindowManager killed(display);
        ASSERT_TRUE(killed.Running());
    });
    ASSERT_TRUE(x.Ready());
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x.probe, DefaultRootWindow(x.probe), XInternAtom(x.probe, "_NET_SUPPORTING_WM_CHECK", False),
                       0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
    ASSERT_EQ(count, 1u) << "the killed manager's check is on the root window";
    XFree(data);

    RimmedWindow window;
    ASSERT_TRUE(window.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
    const Window shown = x.WaitUntilShown(window);
    ASSERT_NE(shown, 0u);
    EXPECT_TRUE(PumpUntil([&] { return Viewable(x.probe, shown); }));
    EXPECT_TRUE(OverrideRedirect(x.probe, shown)) << "no manager runs: the launcher places its windows";
}

// The compositor stand-in owns the compositing manager's selection: Xvfb composites nothing, so the screen shows
// the window's own pixels, as a desktop does once its compositor stopped.
TEST(DesktopChanges, WindowsTakeTheLookOfTheCompositorThatRunsNow) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    std::unique_ptr<testsupport::TestCompositorSelection> compositor;
    testsupport::XvfbPresenter x("640x480x24", false, [&](const std::string& display) {
        compositor = std::make_unique<testsupport::TestCompositorSelection>(display);
        ASSERT_TRUE(compositor->Own());
    });
    // The stand-in's connection closes before the server it talks to goes.
    struct Closing {
        std::unique_ptr<testsupport::TestCompositorSelection>& client;
        ~Closing() { client.reset(); }
    } closing{compositor};
    ASSERT_TRUE(x.Ready() && compositor);
    RimmedWindow window;
    ASSERT_TRUE(window.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
    const Window shown = x.WaitUntilShown(window);
    ASSERT_NE(shown, 0u);
    XWindowAttributes attributes{};
    XGetWindowAttributes(x.probe, shown, &attributes);
    EXPECT_EQ(attributes.depth, 32) << "made under a compositor: the alpha goes to it";
    EXPECT_TRUE(x.presenter->UsesArgbVisual());
    EXPECT_FALSE(RimCut(x.probe, shown)) << "the compositor blends the rim";

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(compositor->Release());
        EXPECT_TRUE(PumpUntil([&] { return RimCut(x.probe, shown); })) << "round " << round;
        EXPECT_FALSE(x.presenter->UsesArgbVisual());
        EXPECT_TRUE(PumpUntil([&] { return BodyPixel(x.probe, shown) == kBody; }));

        ASSERT_TRUE(compositor->Own());
        EXPECT_TRUE(PumpUntil([&] { return !RimCut(x.probe, shown); })) << "round " << round;
        EXPECT_TRUE(x.presenter->UsesArgbVisual());
    }
}

TEST(DesktopChanges, AManagerThatStartsGetsTheWindowsAndOneKilledGivesThemBack) {
    if (!testsupport::Xvfb::Installed() || !testsupport::TestWindowManager::Installed())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    testsupport::XvfbPresenter x;
    ASSERT_TRUE(x.Ready());
    RimmedWindow window;
    ASSERT_TRUE(window.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
    ASSERT_NE(x.WaitUntilShown(window), 0u);
    EXPECT_TRUE(OverrideRedirect(x.probe, x.presenter->XWindowOf(window)));

    auto manager = std::make_unique<testsupport::TestWindowManager>(x.server.Display());
    ASSERT_TRUE(manager->Running());
    Window managed = 0;
    EXPECT_TRUE(PumpUntil([&] {
        managed = x.presenter->XWindowOf(window);
        return managed && !OverrideRedirect(x.probe, managed) && InClientList(x.probe, managed) &&
               Viewable(x.probe, managed);
    })) << "the new manager lists the window";

    manager.reset(); // SIGKILL
    EXPECT_TRUE(PumpUntil([&] {
        const Window shown = x.presenter->XWindowOf(window);
        return shown && shown != managed && OverrideRedirect(x.probe, shown) && Viewable(x.probe, shown);
    })) << "without a manager the launcher places the window again";
    RECT r;
    window.GetWindowRect(&r);
    EXPECT_EQ(r.left, kPlace.left);
    EXPECT_EQ(r.top, kPlace.top);
}

// A manager still starting up may leave a window's map unanswered for good (openbox does, when the map comes while
// it takes the screen): the window is mapped again until the manager takes it in.
TEST(DesktopChanges, AMapTheManagerLeftUnansweredIsAskedAgain) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    // The manager: it names itself, redirects the maps and drops the first one it is asked.
    Display* manager = nullptr;
    testsupport::XvfbPresenter x("640x480x24", false, [&](const std::string& display) {
        manager = XOpenDisplay(display.c_str());
        ASSERT_NE(manager, nullptr);
        const Window root = DefaultRootWindow(manager);
        const Window check = XCreateSimpleWindow(manager, root, 0, 0, 1, 1, 0, 0, 0);
        SetWindowProperty(manager, check, "_NET_SUPPORTING_WM_CHECK", check);
        SetWindowProperty(manager, root, "_NET_SUPPORTING_WM_CHECK", check);
        XSelectInput(manager, root, SubstructureRedirectMask);
        XSync(manager, False);
    });
    ASSERT_TRUE(x.Ready() && manager);
    int requests = 0;
    const auto serve = [&] {
        while (XPending(manager) > 0) {
            XEvent event{};
            XNextEvent(manager, &event);
            if (event.type == MapRequest && ++requests > 1)
                XMapWindow(manager, event.xmaprequest.window);
        }
        XFlush(manager);
    };
    {
        RimmedWindow window;
        ASSERT_TRUE(window.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
        EXPECT_TRUE(PumpUntil([&] {
            serve();
            const Window shown = x.presenter->XWindowOf(window);
            return shown && Viewable(x.probe, shown);
        }));
        EXPECT_EQ(requests, 2);
        EXPECT_FALSE(OverrideRedirect(x.probe, x.presenter->XWindowOf(window)));
    }
    XCloseDisplay(manager);
}
