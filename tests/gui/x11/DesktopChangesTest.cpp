// The presenter on a desktop that changes under it, on a real X server (an Xvfb of the test's own): a window
// manager check left behind by a manager that crashed names no manager (and ends nothing); a compositor that goes
// has every window drawn in the look of a desktop without one at once, and one that comes has them blended
// again; a window manager that starts gets the windows, one that is killed gives them back to the launcher, and one
// that replaces another gets them in the order and state the player saw; without a manager a click raises the
// launcher's windows.
#include "platform/gui/present/X11ManagedWindow.h"
#include "platform/gui/present/X11Presenter.h"
#include "platform/gui/present/XErrorTrap.h"
#include "platform/gui/window/Dialog.h"
#include "support/WaitUntil.h"
#include "support/x11/SystemTray.h"
#include "support/x11/TestCompositorSelection.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "support/x11/XvfbPresenter.h"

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
constexpr int kShadow = 10;             // the frame's see-through rim, as a skin's soft shadow
constexpr gui::Argb kBody = 0xFF3060A0; // opaque
constexpr gui::Argb kRim = 0x40000000;  // a quarter opaque black, premultiplied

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
    return !shape.empty() && std::all_of(shape.begin(), shape.end(),
                                         [](const XRectangle& r) { return r.x >= kShadow && r.y >= kShadow; });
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
    return std::ranges::count(
               testsupport::WindowLongs(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW), window) !=
           0;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Pumps the windows' messages until `done` holds.
template <typename Check>
bool PumpUntil(Check&& done) {
    return testsupport::WaitUntil([&] {
        gui::PumpPending();
        return done();
    });
}

void SetWindowProperty(Display* display, Window on, const char* name, Window value) {
    XChangeProperty(display, on, XInternAtom(display, name, False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

Atom AtomOf(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

bool SkipsTaskbar(Display* display, Window window) {
    const auto state = testsupport::WindowLongs(display, window, "_NET_WM_STATE", XA_ATOM);
    return std::find(state.begin(), state.end(), AtomOf(display, "_NET_WM_STATE_SKIP_TASKBAR")) != state.end();
}

bool Iconic(Display* display, Window window) {
    const Atom wmState = AtomOf(display, "WM_STATE");
    const auto state = testsupport::WindowLongs(display, window, "WM_STATE", wmState);
    return !state.empty() && state[0] == IconicState;
}

// A window's place in the manager's stacking list (higher is nearer the top); -1 when it is not listed.
long StackingIndex(Display* display, Window window) {
    const auto stacking =
        testsupport::WindowLongs(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    const auto it = std::find(stacking.begin(), stacking.end(), window);
    return it == stacking.end() ? -1 : static_cast<long>(it - stacking.begin());
}

// Whether a manager has taken the window in: it gave it a WM_STATE (ICCCM), as every manager does.
bool TakenIn(Display* display, Window window) {
    return !testsupport::WindowLongs(display, window, "WM_STATE", AtomOf(display, "WM_STATE")).empty();
}

} // namespace

// twm and xmonad announce themselves neither by EWMH nor by WM_S0: a client that holds the root's
// SubstructureRedirect is a manager too, named by the root window, whatever stale check stands beside it. The look
// leaves the launcher's own root events as they were and the redirect free for a manager that starts.
TEST(RunningWindowManager, IsNamedByALiveCheckWindowTheManagersSelectionOrTheRootsRedirect) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    testsupport::Xvfb server;
    ASSERT_FALSE(server.Display().empty());
    Display* d = XOpenDisplay(server.Display().c_str());
    Display* redirecting = XOpenDisplay(server.Display().c_str());
    ASSERT_TRUE(d && redirecting);
    const Window root = DefaultRootWindow(d);
    const Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Window other = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Window gone = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, gone);
    const Window selectionOwner = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    SetWindowProperty(d, check, "_NET_SUPPORTING_WM_CHECK", check);
    constexpr long kLaunchersRootEvents = PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask;
    XSelectInput(d, root, kLaunchersRootEvents);
    struct Case {
        const char* name;
        Window named;    // what the root's check property names (0: no property)
        bool ownsWmS0;   // a client holds WM_S0
        bool redirected; // another client holds the root's SubstructureRedirect
        Window expected;
    };
    const Case cases[] = {
        {"no manager", 0, false, false, 0},
        {"a check window left by a manager that crashed", gone, false, false, 0},
        {"a window that does not name itself", other, false, false, 0},
        {"a live check window", check, false, false, check},
        {"the selection alone", 0, true, false, selectionOwner},
        {"a stale check beside the selection", gone, true, false, selectionOwner},
        {"the redirect alone", 0, false, true, root},
        {"a stale check beside the redirect", gone, false, true, root},
        {"a window that does not name itself beside the redirect", other, false, true, root},
        {"a live check window beside the redirect", check, false, true, check},
        {"the selection beside the redirect", 0, true, true, selectionOwner},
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
        XSelectInput(redirecting, DefaultRootWindow(redirecting), c.redirected ? SubstructureRedirectMask : 0);
        XSync(redirecting, False);
        EXPECT_EQ(gui::RunningWindowManager(d, DefaultScreen(d)), c.expected) << c.name;
        XWindowAttributes attributes{};
        XGetWindowAttributes(d, root, &attributes);
        EXPECT_EQ(attributes.your_event_mask, kLaunchersRootEvents) << c.name;
        const int taking = gui::TrappedXErrors(
            redirecting, [&] { XSelectInput(redirecting, DefaultRootWindow(redirecting), SubstructureRedirectMask); });
        EXPECT_EQ(taking, 0) << c.name << ": a manager starting now finds the redirect taken";
    }
    XCloseDisplay(redirecting);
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
    XGetWindowProperty(x.probe, DefaultRootWindow(x.probe), XInternAtom(x.probe, "_NET_SUPPORTING_WM_CHECK", False), 0,
                       1, False, XA_WINDOW, &type, &format, &count, &after, &data);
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

// A manager that starts gets the windows and one killed gives them back. Openbox tells of itself by its check window
// and its selection, twm and xmonad by nothing but their hold on the root's redirect: twm's frames go with it, while
// xmonad starts and ends without a trace the launcher can see, and is found when the launcher shows a window.
TEST(DesktopChanges, AManagerThatStartsGetsTheWindowsAndOneKilledGivesThemBack) {
    using testsupport::WindowManagerKind;
    // What shows the launcher a manager that came or went, besides what the manager does itself.
    enum class Nudge {
        Nothing,
        OthersWindow,    // another program maps a window
        LaunchersWindow, // the launcher shows another window
    };
    struct Case {
        WindowManagerKind kind;
        Nudge started, killed;
    };
    const Case cases[] = {
        {WindowManagerKind::Openbox, Nudge::Nothing, Nudge::Nothing},
        // twm's icon manager shows it too; but in the test's process the test's X error handler stands in for the
        // launcher's while the test waits for twm to come up, and a look for the redirect then finds nothing.
        {WindowManagerKind::Twm, Nudge::OthersWindow, Nudge::Nothing},
        {WindowManagerKind::Xmonad, Nudge::LaunchersWindow, Nudge::LaunchersWindow},
    };
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::NameOf(c.kind));
        if (!testsupport::TestWindowManager::Installed(c.kind)) {
            ADD_FAILURE() << testsupport::NameOf(c.kind) << " is not installed (package "
                          << testsupport::PackageOf(c.kind) << ")";
            continue;
        }
        testsupport::XvfbPresenter x;
        ASSERT_TRUE(x.Ready());
        RimmedWindow window;
        ASSERT_TRUE(window.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
        ASSERT_NE(x.WaitUntilShown(window), 0u);
        EXPECT_TRUE(OverrideRedirect(x.probe, x.presenter->XWindowOf(window)));
        std::unique_ptr<RimmedWindow> another;
        const auto nudge = [&](Nudge how) {
            if (how == Nudge::OthersWindow) {
                XMapWindow(x.probe,
                           XCreateSimpleWindow(x.probe, DefaultRootWindow(x.probe), 300, 250, 120, 80, 0, 0, 0));
                XSync(x.probe, False);
            } else if (how == Nudge::LaunchersWindow) {
                another = std::make_unique<RimmedWindow>();
                ASSERT_TRUE(another->CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE,
                                              MakeRect(300, 250, 120, 80), nullptr, 0));
            }
        };

        auto manager = std::make_unique<testsupport::TestWindowManager>(x.server.Display(), c.kind);
        ASSERT_TRUE(manager->Running()) << manager->Output();
        ASSERT_NO_FATAL_FAILURE(nudge(c.started));
        Window managed = 0;
        const auto atItsPlace = [&] {
            RECT r;
            window.GetWindowRect(&r);
            int x0 = 0, y0 = 0;
            Window child = 0;
            XTranslateCoordinates(x.probe, managed, DefaultRootWindow(x.probe), 0, 0, &x0, &y0, &child);
            return r.left == kPlace.left && r.top == kPlace.top && x0 == kPlace.left && y0 == kPlace.top;
        };
        EXPECT_TRUE(PumpUntil([&] {
            managed = x.presenter->XWindowOf(window);
            return managed && !OverrideRedirect(x.probe, managed) && TakenIn(x.probe, managed) &&
                   Viewable(x.probe, managed) && atItsPlace();
        })) << "the new manager takes the window in at its place";

        manager.reset(); // SIGKILL
        ASSERT_NO_FATAL_FAILURE(nudge(c.killed));
        EXPECT_TRUE(PumpUntil([&] {
            const Window shown = x.presenter->XWindowOf(window);
            return shown && shown != managed && OverrideRedirect(x.probe, shown) && Viewable(x.probe, shown);
        })) << "without a manager the launcher places the window again";
        RECT r;
        window.GetWindowRect(&r);
        EXPECT_EQ(r.left, kPlace.left);
        EXPECT_EQ(r.top, kPlace.top);
    }
}

// A manager still starting up may leave a window's map unanswered for good (openbox does, when the map comes while
// it takes the screen): the window is mapped again until the manager takes it in.
TEST(DesktopChanges, AMapTheManagerLeftUnansweredIsAskedAgain) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    // The manager: it names itself, redirects the maps and drops the first one it is asked.
    Display* manager = nullptr;
    testsupport::XvfbPresenter x("640x480x24", false, [&](const std::string& display) {
        manager = testsupport::OpenScriptedManager(display);
        ASSERT_NE(manager, nullptr);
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

// Under a manager every window of the launcher tells its place and its fixed size (so that a tiling manager floats
// it), follows a size the window layer gives it, and a window shown again after it was hidden carries every hint
// anew: managers drop _NET_WM_STATE at a withdrawal, and an owned window would come back on the taskbar.
TEST(ManagedHints, PlaceAndFixedSizeAndTheStateGoAgainAtEveryMap) {
    if (!testsupport::Xvfb::Installed() || !testsupport::TestWindowManager::Installed())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    testsupport::XvfbPresenter x("640x480x24", /*underManager=*/true);
    ASSERT_TRUE(x.Ready());
    RimmedWindow owner, owned;
    ASSERT_TRUE(owner.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
    ASSERT_TRUE(
        owned.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, MakeRect(90, 80, 120, 60), &owner, 0));
    const Window ownedWindow = x.WaitUntilShown(owned);
    ASSERT_NE(ownedWindow, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(x.probe, ownedWindow) && InClientList(x.probe, ownedWindow); }));
    const auto sizeHints = [&](Window window) {
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(x.probe, window, &hints, &supplied);
        return hints;
    };
    const XSizeHints hints = sizeHints(ownedWindow);
    EXPECT_TRUE(hints.flags & USPosition);
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.x, 90);
    EXPECT_EQ(hints.y, 80);
    EXPECT_EQ(hints.min_width, 120);
    EXPECT_EQ(hints.max_width, 120);
    EXPECT_EQ(hints.min_height, 60);
    EXPECT_EQ(hints.max_height, 60);
    EXPECT_TRUE(SkipsTaskbar(x.probe, ownedWindow));

    for (int round = 0; round < 2; ++round) {
        owned.ShowWindow(SW_HIDE);
        ASSERT_TRUE(PumpUntil([&] { return !InClientList(x.probe, ownedWindow); })) << "round " << round;
        owned.ShowWindow(SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(x.probe, ownedWindow) && InClientList(x.probe, ownedWindow); }));
        EXPECT_TRUE(SkipsTaskbar(x.probe, ownedWindow)) << "round " << round << ": the owned window is on the taskbar";
    }

    // A new size given by the window layer: the hints first, then the window, which the manager lets be.
    owner.SetWindowPos(static_cast<HWND>(nullptr), 0, 0, 260, 150, SWP_NOMOVE | SWP_NOZORDER);
    const Window ownerWindow = x.presenter->XWindowOf(owner);
    EXPECT_TRUE(PumpUntil([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x.probe, ownerWindow, &attributes) && attributes.width == 260 &&
               attributes.height == 150;
    }));
    EXPECT_EQ(sizeHints(ownerWindow).max_width, 260);
    EXPECT_EQ(sizeHints(ownerWindow).min_height, 150);
}

// A manager that replaces another gets the windows made anew in the order the player saw them: a box without an
// owner stays over the window and the dialog it stood over, and keeps the keyboard; a window minimised on the
// taskbar stays minimised there.
TEST(DesktopChanges, AReplacingManagerGetsTheWindowsInTheirOrderAndState) {
    if (!testsupport::Xvfb::Installed() || !testsupport::TestWindowManager::Installed())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    testsupport::XvfbPresenter x("640x480x24", /*underManager=*/true);
    ASSERT_TRUE(x.Ready());
    RimmedWindow main, dialog, box, minimised;
    ASSERT_TRUE(main.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
    ASSERT_TRUE(
        dialog.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, MakeRect(80, 70, 160, 80), &main, 0));
    ASSERT_NE(x.WaitUntilShown(dialog), 0u);
    ASSERT_TRUE(
        minimised.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, MakeRect(400, 300, 80, 60), nullptr, 0));
    const Window minimisedBefore = x.WaitUntilShown(minimised);
    ASSERT_TRUE(
        PumpUntil([&] { return Viewable(x.probe, minimisedBefore) && InClientList(x.probe, minimisedBefore); }));
    minimised.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return Iconic(x.probe, minimisedBefore); }));
    ASSERT_TRUE(
        box.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, MakeRect(100, 90, 100, 50), nullptr, 0));
    ASSERT_NE(x.WaitUntilShown(box), 0u);
    box.SetForegroundWindow();
    const auto inOrder = [&] {
        const Window windows[] = {x.presenter->XWindowOf(main), x.presenter->XWindowOf(dialog),
                                  x.presenter->XWindowOf(box)};
        long before = -1;
        for (Window window : windows) {
            const long index = window ? StackingIndex(x.probe, window) : -1;
            if (index <= before)
                return false;
            before = index;
        }
        return true;
    };
    ASSERT_TRUE(PumpUntil(inOrder)) << "the first manager stacks them so";
    const Window boxBefore = x.presenter->XWindowOf(box);

    auto replacing = std::make_unique<testsupport::TestWindowManager>(x.server.Display(), /*replace=*/true);
    ASSERT_TRUE(replacing->Running());
    x.manager->Reap();
    ASSERT_TRUE(PumpUntil([&] {
        const Window shown = x.presenter->XWindowOf(box);
        return shown && shown != boxBefore && Viewable(x.probe, shown) && inOrder();
    })) << "main "
        << StackingIndex(x.probe, x.presenter->XWindowOf(main)) << ", dialog "
        << StackingIndex(x.probe, x.presenter->XWindowOf(dialog)) << ", box "
        << StackingIndex(x.probe, x.presenter->XWindowOf(box));
    EXPECT_TRUE(PumpUntil([&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(x.probe, &focus, &revert);
        return focus == x.presenter->XWindowOf(box);
    })) << "the box has the keyboard again";
    EXPECT_TRUE(PumpUntil([&] {
        const Window shown = x.presenter->XWindowOf(minimised);
        return shown && InClientList(x.probe, shown) && Iconic(x.probe, shown);
    })) << "the minimised window is listed, minimised";
    EXPECT_TRUE(minimised.IsIconic());
    x.manager = std::move(replacing);
}

// Without a manager nothing raises a window that is clicked: the launcher raises its own over another program's.
TEST(DesktopChanges, WithoutAManagerAClickRaisesTheLaunchersWindows) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    testsupport::XvfbPresenter x;
    ASSERT_TRUE(x.Ready());
    RimmedWindow window;
    ASSERT_TRUE(window.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
    const Window ours = x.WaitUntilShown(window);
    ASSERT_NE(ours, 0u);
    // Another program's window over the right half of it.
    const Window root = DefaultRootWindow(x.probe);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window other = XCreateWindow(x.probe, root, kPlace.left + 100, kPlace.top, 200, 200, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(x.probe, other);
    XSync(x.probe, False);
    const auto above = [&](Window upper, Window lower) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x.probe, root, &rootReturn, &parent, &children, &count))
            return false;
        const std::vector<Window> order(children, children + count); // bottom first
        XFree(children);
        const auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    };
    ASSERT_TRUE(above(other, ours));
    testsupport::ClickAt(x.probe, POINT{kPlace.left + 40, kPlace.top + 60}, 1);
    EXPECT_TRUE(PumpUntil([&] { return above(ours, other); }));
    XDestroyWindow(x.probe, other);
    XSync(x.probe, False);
}
