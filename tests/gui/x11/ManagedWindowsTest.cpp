// What the window layer learns from a window manager's notices, on a real X server (an Xvfb of the test's own):
// with the test playing the manager, only the manager's own notices of a window in its frame tell a move, at the
// window's own corner whatever border they name; under a real manager (openbox), its late notices of the places a
// drag asked for step by step move the window no way, and a window that answers the manager's minimise by coming
// straight back is shown again; with the test playing a manager that iconifies in steps, that answer coming before
// the last step is still one minimise.
#include "platform/gui/present/X11ManagedWindow.h"
#include "platform/gui/window/Dialog.h"
#include "support/WaitUntil.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "support/x11/XvfbPresenter.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // The next notice of the window tells a move to (x, y).
    const auto nextIsMoveTo = [&](int x, int y) {
        const gui::ManagerReport report = NextReport(client, ConfigureNotify);
        EXPECT_EQ(report.kind, Kind::Moved);
        EXPECT_EQ(report.position.x, x);
        EXPECT_EQ(report.position.y, y);
    };

    // A manager without frames moves the window itself: the server's notice gives its place on the screen.
    XMoveWindow(display, client, 40, 30);
    nextIsMoveTo(40, 30);
    // It draws a border of its own on the window (xmonad, cwm), and its notice names it: the window's inside lies
    // within it.
    XSetWindowBorderWidth(display, client, 2);
    nextIsMoveTo(42, 32);
    XEvent notice{};
    notice.xconfigure.type = ConfigureNotify;
    notice.xconfigure.display = display;
    notice.xconfigure.event = client;
    notice.xconfigure.window = client;
    notice.xconfigure.x = 40;
    notice.xconfigure.y = 30;
    notice.xconfigure.width = 100;
    notice.xconfigure.height = 80;
    notice.xconfigure.border_width = 2;
    XSendEvent(display, client, False, StructureNotifyMask, &notice);
    nextIsMoveTo(42, 32);

    // Put into a frame that is still on its way to its place, and fitted into it: passing places, no move.
    XSetWindowBorderWidth(display, client, 0);
    NextReport(client, ConfigureNotify);
    const Window frame = XCreateSimpleWindow(display, root, 196, 112, 120, 100, 0, 0, 0);
    XReparentWindow(display, client, frame, 0, 0);
    EXPECT_EQ(NextReport(client, ReparentNotify).kind, Kind::Nothing);
    XMoveWindow(display, client, 4, 6);
    EXPECT_EQ(NextReport(client, ConfigureNotify).kind, Kind::Nothing);

    // The manager tells of the move it made: the place is the one the server has, whatever the notice says (notion
    // tells of a place in its frame, or an old one; awesome names its frame's border, which lies around the frame,
    // not around the window).
    XMoveWindow(display, frame, 300, 200);
    notice.xconfigure.x = 180;
    notice.xconfigure.y = 100;
    notice.xconfigure.border_width = 1;
    XSendEvent(display, client, False, StructureNotifyMask, &notice);
    nextIsMoveTo(300 + 4, 200 + 6);
}

// A manager marks a window iconic when the player minimises it, and when it hides the windows of a desktop the
// player leaves (bspwm, awesome) or that the window was sent to: only the first is a minimise. A window on every
// desktop, or under a manager that keeps no desktops, is minimised by any iconic state; a shown one is shown. A
// notice read late, after the player went back to the window's desktop, is no minimise either.
TEST_F(ManagerNotices, AnIconicStateIsAMinimiseOnlyOnThePlayersDesktop) {
    using Kind = gui::ManagerReport::Kind;
    constexpr long kEveryDesktop = 0xFFFFFFFF;
    const struct {
        const char* name;
        std::optional<long> windowDesktop, currentDesktop;
        long state;
        Kind report;
        // The player's desktop once the notice is read, where it changed after the notice.
        std::optional<long> currentWhenRead = std::nullopt;
    } cases[] = {
        {"hidden as the player went to another desktop, read once back", 0, 1, IconicState, Kind::Nothing, 0},
        {"minimised on the player's desktop", 0, 0, IconicState, Kind::Iconic},
        {"hidden as the player went to another desktop", 0, 1, IconicState, Kind::Nothing},
        {"sent to another desktop", 2, 0, IconicState, Kind::Nothing},
        {"minimised on every desktop", kEveryDesktop, 1, IconicState, Kind::Iconic},
        {"minimised without desktops", {}, {}, IconicState, Kind::Iconic},
        {"minimised without a desktop of its own", {}, 1, IconicState, Kind::Iconic},
        {"shown as the player came back", 1, 1, NormalState, Kind::Normal},
        {"shown on another desktop", 1, 0, NormalState, Kind::Normal},
    };
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const Atom wmDesktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    const Atom currentDesktop = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    const auto setCardinal = [&](Window window, Atom property, std::optional<long> value) {
        if (value)
            XChangeProperty(display, window, property, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&*value), 1);
        else
            XDeleteProperty(display, window, property);
    };
    for (const auto& one : cases) {
        const Window client = XCreateSimpleWindow(display, root, 0, 0, 100, 80, 0, 0, 0);
        setCardinal(client, wmDesktop, one.windowDesktop);
        setCardinal(root, currentDesktop, one.currentDesktop);
        XSync(display, False);
        // The manager's state change is the first notice the window layer reads.
        XSelectInput(display, client, gui::ManagedWindows::EventMask());
        const long state[2] = {one.state, None};
        XChangeProperty(display, client, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
        // The launcher hears of the root's properties (the desktop's watch asks for them).
        XSelectInput(display, root, one.currentWhenRead ? PropertyChangeMask : NoEventMask);
        if (one.currentWhenRead)
            setCardinal(root, currentDesktop, one.currentWhenRead);
        EXPECT_EQ(NextReport(client, PropertyNotify).kind, one.report) << one.name;
        XSelectInput(display, root, NoEventMask);
        XSync(display, True);
        XDestroyWindow(display, client);
    }
}

// A window of the window layer under a real manager (openbox) on an Xvfb of the test's own.
class UnderOpenbox : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::Xvfb::Installed() || !testsupport::TestWindowManager::Installed())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        x = std::make_unique<testsupport::XvfbPresenter>("640x480x24", true);
        ASSERT_TRUE(x->Ready());
    }
    // Shows `window` as a top-level window at 100,100 and waits until it has its X window; 0 when it never came.
    Window Show(CWnd& window) {
        window.CreateEx(0, L"managed", L"", WS_POPUP | WS_VISIBLE, MakeRect(100, 100, 200, 120), nullptr, 0);
        return x->WaitUntilShown(window);
    }

    std::unique_ptr<testsupport::XvfbPresenter> x;
};

// A top-level window that records where each WM_MOVE put it.
class MovedWindow : public CWnd {
public:
    MovedWindow() {
        m_map.On(WM_MOVE, [this](WPARAM, LPARAM lParam) {
            moves.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        });
    }
    ~MovedWindow() override { DestroyWindow(); }
    std::vector<POINT> moves;
};

// The place on the screen of an X window the manager has put in its frame and shown; none before.
std::optional<POINT> FramedPlace(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return std::nullopt;
    if (children)
        XFree(children);
    XWindowAttributes attributes;
    if (parent == root || !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    return POINT{x, y};
}

// The window layer moves a managed window a step at a time, as a drag does, faster than the manager answers: the
// manager's notices of the earlier steps come in after later ones were asked for, and move the window neither back
// nor again; it makes the moves it was given and no other.
TEST_F(UnderOpenbox, LateNoticesOfADragsStepsMoveTheWindowNoWay) {
    MovedWindow window;
    const Window shown = Show(window);
    ASSERT_NE(shown, 0u);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return FramedPlace(x->probe, shown) == POINT{100, 100};
    }));

    window.moves.clear();
    std::vector<POINT> steps;
    for (int step = 1; step <= 30; ++step) {
        steps.push_back({100 + step * 4, 100 + step * 2});
        window.SetWindowPos(HWND_TOP, steps.back().x, steps.back().y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        gui::PumpPending(); // the step goes to the server
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return FramedPlace(x->probe, shown) == steps.back();
    }));
    x->presenter->Sync();
    EXPECT_FALSE(testsupport::WaitUntil(
        [&] {
            gui::PumpPending();
            return window.moves != steps || x->presenter->TakeManagerPlace(window).has_value();
        },
        std::chrono::seconds(1)))
        << window.moves.size() << " moves for " << steps.size() << " steps";
}

// A window that answers the manager's minimise by going out of sight and coming straight back, before the screen
// has shown either: as the launcher does when the player clicks its tray icon the moment it went into the tray.
// It counts the manager's asks to close it, and stays.
class BackAtOnce : public CWnd {
public:
    BackAtOnce() {
        m_map.On(WM_SYSCOMMAND, [this](WPARAM command, LPARAM) {
            if ((command & 0xFFF0) == SC_MINIMIZE) {
                ShowWindow(SW_HIDE);
                ShowWindow(SW_SHOW);
                ++minimises;
            } else if ((command & 0xFFF0) == SC_CLOSE) {
                ++closes;
            }
            return 0;
        });
    }
    ~BackAtOnce() override { DestroyWindow(); }
    int minimises = 0;
    int closes = 0;
};

// The manager iconifies the window; the window layer, told so, hides and shows it again within one turn: the X
// window follows the window layer and is shown, rather than left iconic with nothing of it on the screen.
TEST_F(UnderOpenbox, AWindowThatComesStraightBackFromTheManagersMinimiseIsShown) {
    BackAtOnce window;
    const Window shown = Show(window);
    ASSERT_NE(shown, 0u);
    const auto viewable = [&] {
        gui::PumpPending();
        XWindowAttributes attributes;
        return XGetWindowAttributes(x->probe, shown, &attributes) && attributes.map_state == IsViewable;
    };
    ASSERT_TRUE(testsupport::WaitUntil(viewable));

    testsupport::AskWindowManager(x->probe, shown, "WM_CHANGE_STATE", {IconicState});
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return window.minimises == 1;
    }));
    EXPECT_TRUE(window.IsWindowVisible());
    EXPECT_TRUE(testsupport::WaitUntil(viewable)) << "the window stayed iconic";
}

// The test plays a manager that iconifies in steps, as openbox does: _NET_WM_STATE says hidden first, the unmap and
// WM_STATE follow; at a restore _NET_WM_STATE goes first again. The window layer answers the first step by showing
// the window again while the window is still mapped, so that its map asks the manager nothing: the iconify is one
// minimise, the window is mapped again once the manager has unmapped it, and the states read before the manager
// answered that map minimise nothing.
TEST(TheManagersIconify, UndoneBeforeItEndedIsOneMinimiseAndTheWindowComesBack) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    Display* manager = nullptr;
    testsupport::XvfbPresenter x("640x480x24", false, [&](const std::string& display) {
        manager = testsupport::OpenScriptedManager(display);
        ASSERT_NE(manager, nullptr);
    });
    ASSERT_TRUE(x.Ready() && manager);
    const Atom wmState = XInternAtom(manager, "WM_STATE", False);
    const Atom netWmState = XInternAtom(manager, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(manager, "_NET_WM_STATE_HIDDEN", False);
    const auto setWmState = [&](Window window, long state) {
        const long value[2] = {state, 0};
        XChangeProperty(manager, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 2);
    };
    const auto setHidden = [&](Window window, bool on) {
        if (on)
            XChangeProperty(manager, window, netWmState, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&hidden), 1);
        else
            XDeleteProperty(manager, window, netWmState);
    };
    // What the manager does with a map it is asked for.
    int maps = 0;
    std::function<void(Window)> answerMap = [&](Window window) {
        XMapWindow(manager, window);
        setWmState(window, NormalState);
    };
    const auto pumpUntil = [&](auto&& done) {
        return testsupport::WaitUntil([&] {
            while (XPending(manager) > 0) {
                XEvent event{};
                XNextEvent(manager, &event);
                if (event.type == MapRequest) {
                    ++maps;
                    answerMap(event.xmaprequest.window);
                }
            }
            XFlush(manager);
            gui::PumpPending();
            return done();
        });
    };
    {
        BackAtOnce window;
        ASSERT_TRUE(
            window.CreateEx(0, L"managed", L"", WS_POPUP | WS_VISIBLE, MakeRect(100, 100, 200, 120), nullptr, 0));
        Window shown = 0;
        const auto viewable = [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(manager, shown, &attributes) && attributes.map_state == IsViewable;
        };
        ASSERT_TRUE(pumpUntil([&] { return (shown = x.presenter->XWindowOf(window)) != 0 && viewable(); }));

        setHidden(shown, true);
        ASSERT_TRUE(pumpUntil([&] { return window.minimises == 1; }));
        x.presenter->Sync(); // the window layer's map is at the server
        const int mapsBefore = maps;
        // Once asked to map the window again, the manager restores it in steps, with a close ask after the first
        // one: once that has come through, the notices of the first one have been read.
        answerMap = [&](Window window) {
            setHidden(window, false);
            XMapWindow(manager, window);
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = window;
            close.xclient.message_type = XInternAtom(manager, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] = static_cast<long>(XInternAtom(manager, "WM_DELETE_WINDOW", False));
            close.xclient.data.l[1] = CurrentTime;
            XSendEvent(manager, window, False, NoEventMask, &close);
        };
        XUnmapWindow(manager, shown);
        setWmState(shown, IconicState);
        EXPECT_TRUE(pumpUntil([&] { return maps > mapsBefore; })) << "the window is not mapped again";
        ASSERT_TRUE(pumpUntil([&] { return window.closes == 1; }));
        EXPECT_EQ(window.minimises, 1);
        setWmState(shown, NormalState);
        EXPECT_TRUE(pumpUntil([&] { return viewable() && window.IsWindowVisible() && !window.IsIconic(); }));
        EXPECT_EQ(window.minimises, 1);
        EXPECT_EQ(maps, mapsBefore + 1);
    }
    XCloseDisplay(manager);
}

} // namespace
