// Windows on a real X server (an Xvfb this test starts): a layered window's pixels match the headless rendering,
// clicks on its colour-key pixels reach the X window below it, clicks elsewhere reach the window itself; every
// window carries the program's icon.
#include "platform/gui/present/X11Presenter.h"
#include "platform/gui/present/ProgramIcon.h"
#include "platform/gui/window/ClickCounter.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Input.h"
#include "support/WaitUntil.h"
#include "support/x11/SystemTray.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "support/x11/XvfbPresenter.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr COLORREF kKey = RGB(5, 5, 5);
const RECT kWindow = MakeRect(100, 80, 360, 200);
const RECT kHole = MakeRect(20, 120, 120, 60); // in the window

class LayeredTestWindow : public CWnd {
public:
    LayeredTestWindow() {
        m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            auto canvas = dc->Canvas();
            RECT client;
            GetClientRect(&client);
            canvas->FillReplace(client, gui::FromColorref(RGB(40, 90, 160)));
            canvas->FillReplace(MakeRect(0, 0, client.right, 36), gui::FromColorref(RGB(230, 180, 40)));
            canvas->FillReplace(kHole, gui::FromColorref(kKey));
            const gui::Font title(L"宋体", -20, true);
            RECT top = MakeRect(0, 0, client.right, 36);
            canvas->DrawText(L"启动器 — 选择服务器", top, title, 0xFF202020, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            const gui::Font body(L"@system", -14);
            RECT text = MakeRect(160, 60, 180, 120);
            canvas->DrawText(L"电信一区：龙腾\n网通二区：凤舞\n点击左下角的空洞会落到下面的窗口。", text, body,
                             0xFFFFFFFF, DT_WORDBREAK);
            return 1;
        });
        m_map.On(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) {
            clicks.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        });
    }
    ~LayeredTestWindow() override { DestroyWindow(); }
    std::vector<POINT> clicks;
};

void SaveForViewing(const gui::Bitmap& bitmap, const char* name) {
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        bitmap.SavePng(std::filesystem::path(folder) / name);
}

// The presenter on an Xvfb of the test's own, and the test's connection to it.
class X11PresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed (package xvfb); the real-window test needs it";
        x = std::make_unique<testsupport::XvfbPresenter>();
        ASSERT_TRUE(x->Ready()) << "Xvfb or the presenter did not start";
        presenter = x->presenter;
        probe = x->probe;
    }
    void WaitUntilShown(CWnd& window) { ASSERT_NE(x->WaitUntilShown(window), 0u); }

    std::unique_ptr<testsupport::XvfbPresenter> x;
    std::shared_ptr<gui::X11Presenter> presenter;
    Display* probe = nullptr;
};

} // namespace

TEST_F(X11PresenterTest, LayeredWindowUnderXvfbMatchesHeadlessAndPassesKeyClicks) {
    EXPECT_FALSE(presenter->UsesArgbVisual()); // Xvfb has no compositing manager: the shape fallback is used
    // A plain X window of another client below ours: it must get the clicks that fall on key pixels.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(probe, DefaultScreen(probe));
    attributes.event_mask = ButtonPressMask;
    const Window below = XCreateWindow(probe, DefaultRootWindow(probe), 0, 0, 640, 480, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapWindow(probe, below);
    XSync(probe, False);

    {
        LayeredTestWindow window;
        ASSERT_TRUE(window.CreateEx(WS_EX_LAYERED, L"test", L"", WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0));
        ASSERT_TRUE(window.SetLayeredWindowAttributes(kKey, 0, LWA_COLORKEY));
        WaitUntilShown(window);
        ASSERT_FALSE(HasFatalFailure());

        // The screen shows what the headless rendering shows (the hole: the white window below).
        const auto shot = testsupport::Screenshot(probe, 0, kWindow);
        ASSERT_TRUE(shot);
        gui::Bitmap expected(kWindow.Width(), kWindow.Height());
        gui::Canvas canvas(expected);
        canvas.FillReplace(MakeRect(0, 0, kWindow.Width(), kWindow.Height()), 0xFFFFFFFF);
        canvas.DrawImage(*window.Render(), 0, 0);
        SaveForViewing(*shot, "xvfb_screenshot.png");
        SaveForViewing(expected, "xvfb_headless.png");
        int differing = 0;
        for (int y = 0; y < shot->Height(); ++y)
            for (int x = 0; x < shot->Width(); ++x) {
                const gui::Argb a = shot->Pixel(x, y), b = expected.Pixel(x, y);
                for (int s : {0, 8, 16})
                    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 16) {
                        ++differing;
                        break;
                    }
            }
        EXPECT_LT(differing, shot->Width() * shot->Height() / 100) << differing << " pixels differ";
        EXPECT_EQ(shot->Pixel(kHole.left + 5, kHole.top + 5), 0xFFFFFFFFu);

        // A real click on a key pixel lands in the X window below; one on the window reaches the window.
        auto click = [&](POINT p) { testsupport::ClickAt(probe, p); };
        click({kWindow.left + kHole.left + 10, kWindow.top + kHole.top + 10});
        XEvent event;
        EXPECT_TRUE(testsupport::WaitUntil([&] { return XCheckTypedWindowEvent(probe, below, ButtonPress, &event); }));
        EXPECT_EQ(event.xbutton.x, kWindow.left + kHole.left + 10);
        click({kWindow.left + 200, kWindow.top + 20});
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            gui::PumpPending();
            return !window.clicks.empty();
        }));
        ASSERT_EQ(window.clicks.size(), 1u);
        EXPECT_EQ(window.clicks[0], (POINT{200, 20}));
        EXPECT_FALSE(XCheckTypedWindowEvent(probe, below, ButtonPress, &event));
    }
}

// A click goes to the window the X server shows under the pointer, at the point of that window the player clicked,
// though the window layer has another window above it there or has it elsewhere: a manager restacks and moves
// windows (Alt+Tab, a frame, a tile) before the window layer hears of it, or without telling it at all.
TEST_F(X11PresenterTest, AClickGoesToTheWindowTheScreenShowsWhereItShowsIt) {
    LayeredTestWindow lower, upper;
    const RECT upperPlace = MakeRect(kWindow.left + 60, kWindow.top + 40, kWindow.Width(), kWindow.Height());
    ASSERT_TRUE(lower.CreateEx(0, L"test", L"", WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0));
    ASSERT_TRUE(upper.CreateEx(0, L"test", L"", WS_POPUP | WS_VISIBLE, upperPlace, nullptr, 0));
    const Window lowerWindow = x->WaitUntilShown(lower), upperWindow = x->WaitUntilShown(upper);
    ASSERT_TRUE(lowerWindow && upperWindow);
    ASSERT_EQ(gui::TopLevelWindows().front(), &upper);
    const auto clickedOnce = [&](LayeredTestWindow& window) {
        return testsupport::WaitUntil([&] {
            gui::PumpPending();
            return window.clicks.size() == 1;
        });
    };

    // Raised over the other on the screen alone: the click lands in it, where the two overlap.
    XRaiseWindow(probe, lowerWindow);
    XSync(probe, False);
    testsupport::ClickAt(probe, {upperPlace.left + 100, upperPlace.top + 100});
    ASSERT_TRUE(clickedOnce(lower)) << "the click went to the window below";
    EXPECT_EQ(lower.clicks[0], (POINT{160, 140}));
    EXPECT_TRUE(upper.clicks.empty());

    // Moved on the screen alone: a click where it shows now lands at that point of it.
    const POINT moved{upperPlace.left + 30, upperPlace.top + 50};
    XMoveWindow(probe, upperWindow, moved.x, moved.y);
    XSync(probe, False);
    testsupport::ClickAt(probe, {moved.x + 320, moved.y + 170});
    ASSERT_TRUE(clickedOnce(upper)) << "the click went by the window's old place";
    EXPECT_EQ(upper.clicks[0], (POINT{320, 170}));
    EXPECT_EQ(lower.clicks.size(), 1u);
}

TEST_F(X11PresenterTest, EveryWindowCarriesTheProgramIconInAllItsSizes) {
    {
        LayeredTestWindow window;
        ASSERT_TRUE(window.CreateEx(0, L"test", L"", WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0));
        WaitUntilShown(window);
        ASSERT_FALSE(HasFatalFailure());

        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(probe, presenter->XWindowOf(window), XInternAtom(probe, "_NET_WM_ICON", False), 0,
                                     1 << 20, False, XA_CARDINAL, &type, &format, &count, &after, &data),
                  Success);
        ASSERT_NE(data, nullptr);
        const std::vector<unsigned long> property(reinterpret_cast<unsigned long*>(data),
                                                  reinterpret_cast<unsigned long*>(data) + count);
        XFree(data);
        EXPECT_EQ(format, 32);
        EXPECT_EQ(after, 0u);
        // Each size: width, height, then its straight-alpha pixels, as the icon files hold them (Xlib hands 32-bit
        // items back as longs, sign-extended).
        std::vector<int> sizes;
        const auto& icons = gui::ProgramIcons();
        size_t at = 0;
        while (at + 2 <= property.size() && sizes.size() < icons.size()) {
            const auto width = static_cast<int>(property[at]), height = static_cast<int>(property[at + 1]);
            ASSERT_EQ(width, height);
            ASSERT_LE(at + 2 + static_cast<size_t>(width * height), property.size());
            const gui::Bitmap& icon = *icons[sizes.size()];
            int differing = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    differing +=
                        (property[at + 2 + static_cast<size_t>(y * width + x)] & 0xFFFFFFFFu) != icon.Pixel(x, y);
            EXPECT_EQ(differing, 0) << width;
            sizes.push_back(width);
            at += 2 + static_cast<size_t>(width * height);
        }
        EXPECT_EQ(at, property.size());
        EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128, 256}));
        // The icon is a picture: opaque in the middle, see-through at the rounded corners.
        EXPECT_EQ(icons.back()->Pixel(128, 128) >> 24, 0xFFu);
        EXPECT_EQ(icons.back()->Pixel(1, 1) >> 24, 0u);
    }
}

namespace {

// A settings manager on the desktop publishes a double-click time of 300 ms: the presenter takes it.
TEST(X11Settings, TheDoubleClickTimeTheDesktopPublishesIsTaken) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    testsupport::Xvfb server;
    ASSERT_FALSE(server.Display().empty());
    Display* manager = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(manager, nullptr);
    const Window owner = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
    // One integer setting, little-endian: the header, then type, name, last change and value.
    std::string bytes{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::string name = "Net/DoubleClickTime";
    bytes += std::string{0, 0, static_cast<char>(name.size()), 0} + name + std::string(1, '\0');
    bytes += std::string{1, 0, 0, 0} + std::string{44, 1, 0, 0}; // 300
    const Atom settings = XInternAtom(manager, "_XSETTINGS_SETTINGS", False);
    XChangeProperty(manager, owner, settings, settings, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    XSetSelectionOwner(manager, XInternAtom(manager, "_XSETTINGS_S0", False), owner, CurrentTime);
    XSync(manager, False);

    auto presenter = gui::X11Presenter::Open(server.Display().c_str());
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(GetDoubleClickTime(), 300u);
    SetDoubleClickTime(0);
    presenter.reset();
    XCloseDisplay(manager);
}

} // namespace

namespace {

// A window that carries another exactly over itself, as the launcher's background windows carry their dialogs.
class HostTestWindow : public LayeredTestWindow {
public:
    CWnd* HostedWindow() const override { return hosted && hosted->m_hWnd ? hosted : nullptr; }
    CWnd* hosted = nullptr;
};

// A dialog with a colour-key hole through which its host shows; it takes clicks and the keyboard.
class HostedTestDialog : public CWnd {
public:
    HostedTestDialog() {
        m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) {
            auto canvas = CDC::FromHandle(reinterpret_cast<HDC>(wParam))->Canvas();
            RECT client;
            GetClientRect(&client);
            canvas->FillReplace(client, gui::FromColorref(kKey));
            canvas->FillReplace(kPanel, gui::FromColorref(RGB(200, 40, 60)));
            return 1;
        });
        m_map.On(WM_LBUTTONDOWN, [this](WPARAM, LPARAM) {
            ++clicks;
            return 0;
        });
    }
    ~HostedTestDialog() override { DestroyWindow(); }
    static constexpr RECT kPanel{200, 60, 340, 180}; // the only pixels it keeps, in the window
    int clicks = 0;
};

} // namespace

// Under a window manager a dialog carried by its host is one window with it: a child of the host's X window, so
// the manager lists, frames and focuses the host alone. The screen shows the dialog over the host with the host
// through the dialog's holes, clicks reach each where it shows, and the keyboard the manager gives the host goes
// to the dialog.
TEST(HostedDialog, IsShownInsideItsHostAsOneWindowOfTheDesktop) {
    if (!testsupport::Xvfb::Installed() || !testsupport::TestWindowManager::Installed())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    testsupport::XvfbPresenter x("640x480x24", /*underManager=*/true);
    ASSERT_TRUE(x.Ready() && x.manager && x.manager->Running());
    Display* probe = x.probe;
    HostTestWindow host;
    HostedTestDialog dialog;
    host.hosted = &dialog;
    ASSERT_TRUE(host.CreateEx(WS_EX_LAYERED, L"test", L"宿主", WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0));
    ASSERT_TRUE(host.SetLayeredWindowAttributes(kKey, 0, LWA_COLORKEY));
    ASSERT_TRUE(dialog.CreateEx(WS_EX_LAYERED, L"test", L"对话框", WS_POPUP | WS_VISIBLE, kWindow, &host, 0));
    ASSERT_TRUE(dialog.SetLayeredWindowAttributes(kKey, 0, LWA_COLORKEY));
    ASSERT_NE(x.WaitUntilShown(host), 0u);
    const Window hostWindow = x.presenter->XWindowOf(host);
    Window dialogWindow = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        dialogWindow = x.presenter->XWindowOf(dialog);
        return dialogWindow != 0;
    }));
    EXPECT_EQ(testsupport::ParentOf(probe, dialogWindow), hostWindow);

    // The manager lists one window of the launcher.
    const auto clientList = [&] {
        return testsupport::WindowLongs(probe, DefaultRootWindow(probe), "_NET_CLIENT_LIST", XA_WINDOW);
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return clientList() == std::vector<unsigned long>{hostWindow};
    })) << clientList().size()
        << " windows listed";

    // The dialog's panel over the host, the host's colours through the dialog's hole.
    const POINT panel{kWindow.left + 270, kWindow.top + 120}, through{kWindow.left + 100, kWindow.top + 100};
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        const auto shot = testsupport::Screenshot(probe, 0, kWindow);
        return shot && shot->Pixel(panel.x - kWindow.left, panel.y - kWindow.top) == 0xFFC8283Cu &&
               shot->Pixel(through.x - kWindow.left, through.y - kWindow.top) == 0xFF285AA0u;
    }));
    testsupport::ClickAt(probe, panel);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return dialog.clicks == 1;
    }));
    testsupport::ClickAt(probe, through);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return host.clicks.size() == 1;
    }));
    EXPECT_EQ(dialog.clicks, 1);

    // The keyboard, given by the manager to the one window it knows, reaches the dialog.
    host.SetFocus();
    XSetInputFocus(probe, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(probe, False);
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = hostWindow;
    activate.xclient.message_type = XInternAtom(probe, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2; // a pager's request
    XSendEvent(probe, DefaultRootWindow(probe), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XFlush(probe);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        gui::PumpPending();
        return CWnd::GetFocus() == &dialog;
    })) << "the keyboard is in "
        << CWnd::GetFocus();
}
