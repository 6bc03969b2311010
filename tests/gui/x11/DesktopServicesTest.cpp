// The desktop services on a real X server (an Xvfb of the test's own): the tray icon docked in a test tray host
// and clicked through XTest, the balloon message, hot keys as key grabs (one held by another client), the
// CLIPBOARD and PRIMARY selections read by another client and from one, the work area and activation.
#include "platform/gui/present/ProgramIcon.h"
#include "platform/gui/present/X11Desktop.h"
#include "platform/gui/present/X11Presenter.h"
#include "platform/gui/window/ClickCounter.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Shell.h"
#include "platform/os/DebugOutput.h"
#include "support/WaitUntil.h"
#include "support/x11/PressTimes.h"
#include "support/x11/TestClipboardOwner.h"
#include "support/x11/TestTrayHost.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr UINT kTrayMessage = WM_APP + 7;

// A top-level window that records the messages the desktop sends it.
class RecordingWindow : public CWnd {
public:
    RecordingWindow() {
        m_map.On(kTrayMessage, [this](WPARAM wParam, LPARAM lParam) {
            received.push_back({kTrayMessage, wParam, lParam});
            return 0;
        });
        m_map.On(WM_HOTKEY, [this](WPARAM wParam, LPARAM lParam) {
            received.push_back({WM_HOTKEY, wParam, lParam});
            return 0;
        });
        m_map.On(WM_GUI_TRAYGONE, [this](WPARAM wParam, LPARAM lParam) {
            received.push_back({WM_GUI_TRAYGONE, wParam, lParam});
            return 0;
        });
    }
    ~RecordingWindow() override { DestroyWindow(); }
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> received;
};

class DesktopServices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        m_server = std::make_unique<testsupport::Xvfb>();
        ASSERT_FALSE(m_server->Display().empty()) << "Xvfb did not start";
        // The presenter connects first: it sets Xlib up for threads before any other connection is made.
        m_presenter = gui::X11Presenter::Open(m_server->Display().c_str());
        ASSERT_TRUE(m_presenter);
        m_previousPresenter = gui::SetPresenter(m_presenter);
        m_previousDesktop = gui::SetDesktop(m_presenter->Desktop());
        m_probe = XOpenDisplay(m_server->Display().c_str());
        ASSERT_NE(m_probe, nullptr);
        m_previousSink = platform::SetDebugSink([this](const std::wstring& line) {
            std::lock_guard guard(m_logLock);
            m_log += line;
        });
        ASSERT_TRUE(m_window.CreateEx(0, L"test", L"", WS_POPUP, MakeRect(100, 100, 200, 120), nullptr, 0));
    }
    void TearDown() override {
        // An icon a failed test left behind must not be taken for the next test's.
        for (const gui::TrayIcon& icon : gui::TrayIcons()) {
            NOTIFYICONDATAW data;
            data.hWnd = icon.window;
            data.uID = icon.id;
            Shell_NotifyIconW(NIM_DELETE, &data);
        }
        m_window.DestroyWindow();
        platform::SetDebugSink(m_previousSink);
        if (m_probe)
            XCloseDisplay(m_probe);
        if (m_presenter) {
            gui::SetDesktop(m_previousDesktop);
            gui::SetPresenter(m_previousPresenter);
        }
    }
    bool WaitForMessages(size_t count) {
        return testsupport::WaitUntil([&] {
            gui::PumpPending();
            return m_window.received.size() >= count;
        });
    }
    std::wstring Log() {
        std::lock_guard guard(m_logLock);
        return m_log;
    }

    std::unique_ptr<testsupport::Xvfb> m_server;
    std::shared_ptr<gui::X11Presenter> m_presenter;
    std::shared_ptr<gui::Presenter> m_previousPresenter;
    std::shared_ptr<gui::Desktop> m_previousDesktop;
    platform::DebugSink m_previousSink;
    std::mutex m_logLock;
    std::wstring m_log;
    Display* m_probe = nullptr;
    RecordingWindow m_window;
};

NOTIFYICONDATAW IconData(HWND window, HBITMAP image) {
    NOTIFYICONDATAW data;
    data.hWnd = window;
    data.uID = 3;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = image;
    wcscpy(data.szTip, L"启动器");
    return data;
}

TEST_F(DesktopServices, TrayIconWithoutAPictureShowsTheProgramIcon) {
    auto host = std::make_unique<testsupport::TestTrayHost>(m_server->Display());
    ASSERT_TRUE(host->Running());
    NOTIFYICONDATAW data = IconData(m_window.m_hWnd, nullptr);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return host->DockedIcons().size() == 1; }));

    // The tray's 24-pixel slot shows the program icon scaled from its next larger size; compared where the
    // icon is opaque (its rounded corners show the tray behind).
    constexpr int kSlot = 24;
    gui::Bitmap expected(kSlot, kSlot);
    const gui::Bitmap* icon = gui::ProgramIconFor(kSlot);
    ASSERT_NE(icon, nullptr);
    gui::Canvas(expected).DrawImage(*icon, MakeRect(0, 0, kSlot, kSlot), MakeRect(0, 0, icon->Width(), icon->Height()),
                                    gui::Sampling::Smooth);
    const POINT centre = host->IconCentre(0);
    const RECT slot = MakeRect(centre.x - kSlot / 2, centre.y - kSlot / 2, kSlot, kSlot);
    int differing = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const auto shot = testsupport::Screenshot(m_probe, 0, slot);
        if (!shot)
            return false;
        differing = 0;
        for (int y = 0; y < kSlot; ++y)
            for (int x = 0; x < kSlot; ++x) {
                const gui::Argb want = expected.Pixel(x, y), got = shot->Pixel(x, y);
                if (want >> 24 != 0xFF)
                    continue;
                for (int channel : {0, 8, 16})
                    if (std::abs(static_cast<int>((want >> channel) & 0xFF) -
                                 static_cast<int>((got >> channel) & 0xFF)) > 8) {
                        ++differing;
                        break;
                    }
            }
        return differing == 0;
    })) << differing
        << " pixels differ";
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        testsupport::SaveScreenshot(m_probe, 0, host->Strip(), std::filesystem::path(folder) / "tray_program_icon.png");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
}

TEST_F(DesktopServices, TrayIconDocksInTheHostAndClicksComeBackAsTheCallbackMessage) {
    auto red = std::make_unique<gui::Bitmap>(16, 16);
    gui::Canvas(*red).FillReplace(MakeRect(0, 0, 16, 16), 0xFFE00000);
    const HBITMAP image = gui::AddBitmap(std::move(red));
    NOTIFYICONDATAW data = IconData(m_window.m_hWnd, image);

    // No tray host: nothing to dock into, and the caller learns it before hiding its window.
    EXPECT_FALSE(gui::TrayHostAvailable());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_TRUE(gui::TrayIcons().empty());

    auto host = std::make_unique<testsupport::TestTrayHost>(m_server->Display());
    ASSERT_TRUE(host->Running());
    EXPECT_TRUE(gui::TrayHostAvailable());
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return host->DockedIcons().size() == 1; }));

    // The icon shows its picture in the tray.
    const POINT centre = host->IconCentre(0);
    auto iconShown = [&] {
        return testsupport::WaitUntil([&] {
            const auto shot = testsupport::Screenshot(m_probe, 0, MakeRect(centre.x, centre.y, 1, 1));
            return shot && shot->Pixel(0, 0) == 0xFFE00000u;
        });
    };
    ASSERT_TRUE(iconShown());
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        testsupport::SaveScreenshot(m_probe, 0, host->Strip(), std::filesystem::path(folder) / "tray_strip.png");

    testsupport::ClickAt(m_probe, centre, 1);
    testsupport::ClickAt(m_probe, centre, 3);
    ASSERT_TRUE(WaitForMessages(4));
    using M = RecordingWindow::Message;
    EXPECT_EQ(m_window.received, (std::vector<M>{{kTrayMessage, 3, WM_LBUTTONDOWN},
                                                 {kTrayMessage, 3, WM_LBUTTONUP},
                                                 {kTrayMessage, 3, WM_RBUTTONDOWN},
                                                 {kTrayMessage, 3, WM_RBUTTONUP}}));
    // A double click comes as one; a third press at once starts over. A loaded server can deliver the two clicks
    // further apart than sent: such a try is made again.
    testsupport::PressTimes presses(m_server->Display());
    for (int attempt = 0;; ++attempt) {
        m_window.received.clear();
        presses.Clear();
        testsupport::DoubleClickAt(m_probe, centre, 150);
        const std::optional<unsigned long> gap = presses.LastGap();
        testsupport::ClickAt(m_probe, centre, 1);
        ASSERT_TRUE(WaitForMessages(6));
        if (!gap || *gap < GetDoubleClickTime() || attempt == 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * GetDoubleClickTime()));
    }
    EXPECT_EQ(m_window.received, (std::vector<M>{{kTrayMessage, 3, WM_LBUTTONDOWN},
                                                 {kTrayMessage, 3, WM_LBUTTONUP},
                                                 {kTrayMessage, 3, WM_LBUTTONDBLCLK},
                                                 {kTrayMessage, 3, WM_LBUTTONUP},
                                                 {kTrayMessage, 3, WM_LBUTTONDOWN},
                                                 {kTrayMessage, 3, WM_LBUTTONUP}}));

    // The balloon reaches the host as one text: the title, then the message.
    data.uFlags = NIF_INFO;
    wcscpy(data.szInfoTitle, L"更新");
    wcscpy(data.szInfo, L"启动器在这里继续运行，双击图标打开窗口。");
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !host->Balloons().empty(); }));
    EXPECT_EQ(host->Balloons()[0], "更新\n启动器在这里继续运行，双击图标打开窗口。");

    // The panel ends: the icon goes with it, told to its window, and is no window of its own on the desktop,
    // which a window manager would take in as an empty square. It docks again in the next tray.
    const unsigned long iconWindow = host->DockedIcons()[0];
    host.reset();
    EXPECT_FALSE(gui::TrayHostAvailable());
    m_window.received.clear();
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(m_window.received[0], (M{WM_GUI_TRAYGONE, 3, 0}));
    EXPECT_TRUE(gui::TrayIcons().empty());
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        testsupport::XErrorsIgnored ignored;
        XWindowAttributes attributes;
        return !XGetWindowAttributes(m_probe, iconWindow, &attributes);
    })) << "the icon window outlived its tray";
    host = std::make_unique<testsupport::TestTrayHost>(m_server->Display());
    ASSERT_TRUE(host->Running());
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return host->DockedIcons().size() == 1; }));
    ASSERT_TRUE(iconShown());
    m_window.received.clear();
    testsupport::ClickAt(m_probe, host->IconCentre(0), 3);
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(m_window.received[0], (M{kTrayMessage, 3, WM_RBUTTONDOWN}));

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_TRUE(gui::TrayIcons().empty());
    DeleteObject(image);
}

TEST_F(DesktopServices, HotKeyHeldByAnotherClientFailsAloneAndTheOthersArrive) {
    // Another client holds Ctrl+Alt+Shift+T (without Lock modifiers) first.
    const KeyCode t = XKeysymToKeycode(m_probe, XK_t);
    XGrabKey(m_probe, t, ControlMask | Mod1Mask | ShiftMask, DefaultRootWindow(m_probe), False, GrabModeAsync,
             GrabModeAsync);
    XSync(m_probe, False);

    const UINT all = MOD_CONTROL | MOD_ALT | MOD_SHIFT;
    EXPECT_TRUE(RegisterHotKey(m_window.m_hWnd, 1, all, 'I'));
    EXPECT_FALSE(RegisterHotKey(m_window.m_hWnd, 2, all, 'T'));
    EXPECT_TRUE(RegisterHotKey(m_window.m_hWnd, 3, all, 'R'));
    EXPECT_NE(Log().find(L"Ctrl+Alt+Shift+T is held by another program"), std::wstring::npos) << Log();

    testsupport::TypeKeys(m_probe, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_i);
    // With Caps Lock on the grab still holds (its Lock variant).
    testsupport::TypeKeys(m_probe, {}, XK_Caps_Lock);
    testsupport::TypeKeys(m_probe, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_r);
    testsupport::TypeKeys(m_probe, {}, XK_Caps_Lock);
    ASSERT_TRUE(WaitForMessages(2));
    using M = RecordingWindow::Message;
    EXPECT_EQ(m_window.received,
              (std::vector<M>{{WM_HOTKEY, 1, MAKELPARAM(all, 'I')}, {WM_HOTKEY, 3, MAKELPARAM(all, 'R')}}));

    // Given back, the key reaches nobody of ours any more.
    EXPECT_TRUE(UnregisterHotKey(m_window.m_hWnd, 1));
    EXPECT_TRUE(UnregisterHotKey(m_window.m_hWnd, 3));
}

// The clipboard and the primary selection take one path: the launcher's text is served to other clients in each
// target, and another client's text is read back once it owns the selection.
TEST_F(DesktopServices, SelectionTextIsServedToOtherClientsAndReadFromThem) {
    struct Case {
        const char* selection;
        std::function<void(const std::wstring&)> offer;
        std::function<std::optional<std::wstring>()> read;
    };
    const Case cases[] = {
        {"CLIPBOARD",
         [&](const std::wstring& text) {
             ASSERT_TRUE(OpenClipboard(m_window.m_hWnd));
             ASSERT_TRUE(EmptyClipboard());
             ASSERT_TRUE(SetClipboardText(text));
             ASSERT_TRUE(CloseClipboard());
         },
         [] { return GetClipboardText(); }},
        {"PRIMARY", [](const std::wstring& text) { SetPrimarySelectionText(text); },
         [] { return GetPrimarySelectionText(); }},
    };
    const Atom utf8 = XInternAtom(m_probe, "UTF8_STRING", False);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        c.offer(L"账号 zhang_san é");
        EXPECT_EQ(testsupport::ReadClipboard(m_probe, "TARGETS", c.selection).first, "TARGETS UTF8_STRING STRING");
        EXPECT_EQ(testsupport::ReadClipboard(m_probe, "UTF8_STRING", c.selection),
                  std::make_pair(std::string("账号 zhang_san é"), utf8));
        // Latin-1 holds only what it can: the rest becomes '?'.
        EXPECT_EQ(testsupport::ReadClipboard(m_probe, "STRING", c.selection),
                  std::make_pair(std::string("?? zhang_san \xE9"), Atom{XA_STRING}));
        EXPECT_EQ(testsupport::ReadClipboard(m_probe, "image/png", c.selection).second, Atom{None});
        EXPECT_EQ(c.read(), std::optional<std::wstring>(L"账号 zhang_san é"));
        {
            testsupport::TestClipboardOwner other(m_server->Display(), "from another program",
                                                  testsupport::TestClipboardOwner::Offers::Utf8AndString, c.selection);
            ASSERT_TRUE(other.Owns());
            // A paste waits two seconds at most for the owner, which a loaded machine can keep from answering in
            // time: the player pastes again. Each paste asks the owner once.
            std::optional<std::wstring> read;
            int pastes = 0;
            while (!read && pastes < 3) {
                read = c.read();
                ++pastes;
            }
            EXPECT_EQ(read, std::optional<std::wstring>(L"from another program"));
            // Offered again, the launcher takes the selection back.
            c.offer(L"again");
            EXPECT_EQ(testsupport::ReadClipboard(m_probe, "UTF8_STRING", c.selection).first, "again");
            EXPECT_EQ(other.Requests(), pastes);
        }
    }
}

TEST_F(DesktopServices, WorkAreaComesFromTheDesktopElseTheScreen) {
    RECT area{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area, (RECT{0, 0, 640, 480}));

    const Atom workArea = XInternAtom(m_probe, "_NET_WORKAREA", False);
    const Atom current = XInternAtom(m_probe, "_NET_CURRENT_DESKTOP", False);
    struct Case {
        std::vector<long> areas;
        long desktop;
        RECT expected;
    };
    const Case cases[] = {
        {{0, 0, 640, 452}, 0, RECT{0, 0, 640, 452}},                   // a panel at the bottom
        {{0, 0, 640, 480, 40, 0, 600, 480}, 1, RECT{40, 0, 640, 480}}, // the current desktop's entry
        {{0, 0, 640, 452}, 5, RECT{0, 0, 640, 452}},                   // a desktop without an entry: the first
        {{0, 0, 9000, 452}, 0, RECT{0, 0, 640, 480}},                  // larger than the screen: ignored
    };
    for (const Case& c : cases) {
        XChangeProperty(m_probe, DefaultRootWindow(m_probe), workArea, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(c.areas.data()), static_cast<int>(c.areas.size()));
        XChangeProperty(m_probe, DefaultRootWindow(m_probe), current, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&c.desktop), 1);
        XSync(m_probe, False);
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
        EXPECT_EQ(area, c.expected) << "desktop " << c.desktop;
    }
}

// What the X server tells of the screen makes the work area: the primary one of RandR's monitors, less the struts
// of the docks the manager lists (one listed window is gone: it is passed over).
TEST_F(DesktopServices, WorkAreaIsThePrimaryMonitorLessThePanels) {
    Display* d = m_probe;
    const Window root = DefaultRootWindow(d);
    // Two monitors side by side, the right one primary; the server keeps them while the probe is connected.
    for (const auto& [name, x, primary] : {std::tuple{"Left", 0, false}, std::tuple{"Right", 320, true}}) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(d, 0);
        monitor->name = XInternAtom(d, name, False);
        monitor->primary = primary;
        monitor->x = x;
        monitor->width = 320;
        monitor->height = 480;
        monitor->mwidth = 100;
        monitor->mheight = 150;
        XRRSetMonitor(d, root, monitor);
        XRRFreeMonitors(monitor);
    }
    // A panel 30 pixels high along the bottom of the whole screen.
    const Window dock = XCreateSimpleWindow(d, root, 0, 450, 640, 30, 0, 0, 0);
    const long strut[12] = {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 639};
    XChangeProperty(d, dock, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    const long clients[] = {static_cast<long>(dock), 0x7FFFFF};
    XChangeProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(clients), 2);
    XSync(d, False);
    RECT area{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area, (RECT{320, 0, 640, 450}));
}

// A window manager as far as mapping and activation go, started after the launcher: its check window names itself,
// it advertises _NET_ACTIVE_WINDOW and _NET_WM_DESKTOP, maps the windows it is asked to map on its first desktop,
// moves a window to the desktop it is asked to, gives the keyboard to the window an application asks it to activate,
// and records those requests in the order they came.
class TestActivatingManager {
public:
    explicit TestActivatingManager(const std::string& server)
        : display(XOpenDisplay(server.c_str())), root(DefaultRootWindow(display)),
          check(XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)),
          active(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
          wmDesktop(XInternAtom(display, "_NET_WM_DESKTOP", False)) {
        const Atom supported[] = {active, wmDesktop};
        XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(supported), 2);
        for (const Window on : {check, root})
            XChangeProperty(display, on, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&check), 1);
        XSelectInput(display, root, SubstructureRedirectMask);
        XSync(display, False);
    }
    ~TestActivatingManager() { XCloseDisplay(display); }
    TestActivatingManager(const TestActivatingManager&) = delete;
    TestActivatingManager& operator=(const TestActivatingManager&) = delete;

    // The player's desktop (_NET_CURRENT_DESKTOP), and the one a window is on (_NET_WM_DESKTOP).
    void SetCurrentDesktop(long desktop) { SetCardinal(root, "_NET_CURRENT_DESKTOP", desktop); }
    void PutOnDesktop(Window window, long desktop) { SetCardinal(window, "_NET_WM_DESKTOP", desktop); }
    // Handles the requests that came.
    void Serve() {
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == MapRequest) {
                PutOnDesktop(event.xmaprequest.window, 0);
                XMapWindow(display, event.xmaprequest.window);
            } else if (event.type == ClientMessage &&
                       (event.xclient.message_type == active || event.xclient.message_type == wmDesktop)) {
                const XClientMessageEvent& asked = event.xclient;
                requests.push_back({asked.message_type, asked.window, asked.data.l[0], asked.data.l[1]});
                if (asked.message_type == active)
                    XSetInputFocus(display, asked.window, RevertToParent, CurrentTime);
                else
                    PutOnDesktop(asked.window, asked.data.l[0]);
            }
        }
        XFlush(display);
    }
    // The last activation asked for, if any.
    struct Request {
        Atom type;
        Window window;
        long first, second; // _NET_ACTIVE_WINDOW: source and time; _NET_WM_DESKTOP: desktop and source
    };
    std::optional<Request> LastActivation() const {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->type == active)
                return *it;
        return std::nullopt;
    }

    Display* display;
    const Window root, check;
    const Atom active, wmDesktop;
    std::vector<Request> requests;

private:
    void SetCardinal(Window window, const char* property, long value) {
        XChangeProperty(display, window, XInternAtom(display, property, False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XFlush(display);
    }
};

TEST_F(DesktopServices, ForegroundWindowGetsTheKeyboardAndTheWindowManagerIsAsked) {
    TestActivatingManager manager(m_server->Display());
    m_window.ShowWindow(SW_SHOW);
    m_window.SetForegroundWindow();
    // Shown before the launcher has noticed the manager, the window is first the launcher's own (override-redirect)
    // and takes the keyboard itself; then it is made anew for the manager, which is asked to activate it.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        manager.Serve();
        const Window shown = m_presenter->XWindowOf(m_window);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_probe, &focus, &revert);
        XWindowAttributes attributes{};
        const auto asked = manager.LastActivation();
        return shown && focus == shown && asked && asked->window == shown &&
               XGetWindowAttributes(m_probe, shown, &attributes) && !attributes.override_redirect;
    }));
    const auto asked = manager.LastActivation();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->first, 1); // from an application
}

// Another start of the program asks for the window while the player is on another desktop than the window: the
// manager is asked to move it to the player's desktop, then to activate it with the time of that start, or without
// one with a time of the server from after the request. The launcher's own activations after that move nothing and
// carry the time of the player's last input, as before.
TEST_F(DesktopServices, AnotherStartBringsTheWindowToThePlayersDesktopWithItsTime) {
    TestActivatingManager manager(m_server->Display());
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return gui::GetDesktop()->HasWindowManager();
    }));
    m_window.ShowWindow(SW_SHOW);
    m_window.SetForegroundWindow();
    Window shown = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        manager.Serve();
        shown = m_presenter->XWindowOf(m_window);
        const auto asked = manager.LastActivation();
        return shown && asked && asked->window == shown;
    }));
    const auto ownTime = manager.LastActivation()->second;

    for (const uint32_t startTime : {4242u, 0u}) {
        manager.SetCurrentDesktop(2);
        manager.PutOnDesktop(shown, 0);
        manager.requests.clear();
        const unsigned long before = testsupport::ServerTime(manager.display, manager.check);
        gui::GetDesktop()->ShowForAnotherStart(startTime, [&] { m_window.SetForegroundWindow(); });
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            gui::PumpPending();
            manager.Serve();
            return manager.LastActivation().has_value();
        })) << "start time "
            << startTime;
        ASSERT_EQ(manager.requests.size(), 2u) << "start time " << startTime;
        const auto& move = manager.requests[0];
        EXPECT_TRUE(move.type == manager.wmDesktop && move.window == shown && move.first == 2)
            << "start time " << startTime << ": asked to move to desktop " << move.first;
        const auto& activation = manager.requests[1];
        EXPECT_EQ(activation.first, 1);
        if (startTime != 0)
            EXPECT_EQ(static_cast<uint32_t>(activation.second), startTime);
        else
            EXPECT_GE(static_cast<unsigned long>(activation.second), before);
    }

    // On the player's desktop now, the window is activated by the launcher itself: no move, its own time.
    manager.requests.clear();
    m_window.SetForegroundWindow();
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        manager.Serve();
        return manager.LastActivation().has_value();
    }));
    ASSERT_EQ(manager.requests.size(), 1u);
    EXPECT_EQ(manager.requests[0].second, ownTime);
}

} // namespace
