#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

constexpr COLORREF kKey = RGB(5, 5, 5);

// A top-level window that paints one colour (optionally with a key-coloured hole) and records mouse messages.
class PaintedWindow : public CWnd {
public:
    PaintedWindow(COLORREF colour, std::optional<RECT> hole = std::nullopt) : m_colour(colour), m_hole(hole) {
        m_map.On(WM_PAINT, [this](WPARAM wParam, LPARAM) {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            RECT client;
            GetClientRect(&client);
            dc->FillSolidRect(client, m_colour);
            if (m_hole)
                dc->FillSolidRect(*m_hole, kKey);
            return 0;
        });
        for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEHOVER, WM_MOUSELEAVE, WM_NCLBUTTONDOWN})
            m_map.On(message, [this, message](WPARAM, LPARAM lParam) {
                received.push_back({message, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}});
                if (message == WM_LBUTTONDOWN && trackOnClick) {
                    TRACKMOUSEEVENT track;
                    track.dwFlags = TME_HOVER | TME_LEAVE;
                    track.hwndTrack = m_hWnd;
                    track.dwHoverTime = 1;
                    TrackMouseEvent(&track);
                }
                return 0;
            });
        m_map.On(WM_NCHITTEST, [this](WPARAM, LPARAM lParam) -> LRESULT {
            if (!dragAnywhere)
                return DefWindowProc(WM_NCHITTEST, 0, lParam);
            return HTCAPTION;
        });
    }
    ~PaintedWindow() override { DestroyWindow(); }
    std::vector<std::pair<UINT, POINT>> received;
    bool dragAnywhere = false;
    bool trackOnClick = false;
    std::vector<UINT> Messages() const {
        std::vector<UINT> m;
        for (auto& r : received)
            m.push_back(r.first);
        return m;
    }

private:
    COLORREF m_colour;
    std::optional<RECT> m_hole;
};

constexpr UINT kBoxTemplate = 9301;
constexpr UINT WM_WHILE_OPEN = WM_USER + 1;

// A modal box over `owner` that runs `whileOpen` from inside its loop, then closes.
class PassingBox : public CDialog {
public:
    PassingBox(CWnd& owner, std::function<void()> whileOpen) : CDialog(kBoxTemplate, &owner) {
        DialogTemplate box;
        box.size = {60, 30};
        RegisterDialogTemplate(kBoxTemplate, box);
        m_map.On(WM_WHILE_OPEN, [this, whileOpen](WPARAM, LPARAM) {
            whileOpen();
            EndDialog(IDOK);
            return 0;
        });
    }
    ~PassingBox() override { DestroyWindow(); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_WHILE_OPEN);
        return TRUE;
    }
};

void Snapshot(gui::HeadlessDriver& driver, const char* name) {
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        driver.SaveScreenshot(std::filesystem::path(folder) / name);
}

} // namespace

TEST(LayeredInput, KeyPixelsPassClicksToTheWindowBelow) {
    gui::HeadlessDriver driver({400, 300});
    PaintedWindow below(RGB(200, 30, 30));
    ASSERT_TRUE(below.CreateEx(0, L"below", L"", WS_POPUP | WS_VISIBLE, MakeRect(50, 50, 200, 150), nullptr, 0));
    PaintedWindow layered(RGB(30, 200, 30), MakeRect(20, 20, 60, 40));
    ASSERT_TRUE(layered.CreateEx(WS_EX_LAYERED, L"layered", L"", WS_POPUP | WS_VISIBLE, MakeRect(100, 100, 200, 150),
                                 nullptr, 0));
    ASSERT_TRUE(SetLayeredWindowAttributes(layered.m_hWnd, kKey, 0, LWA_COLORKEY));
    driver.PumpUntilIdle();

    // The hole shows the window below on screen ...
    const auto screen = driver.Screenshot();
    Snapshot(driver, "layered_hole.png");
    EXPECT_EQ(screen->Pixel(130, 130), gui::FromColorref(RGB(200, 30, 30)));
    EXPECT_EQ(screen->Pixel(200, 200), gui::FromColorref(RGB(30, 200, 30)));
    EXPECT_EQ(screen->Pixel(10, 10), 0xFF3A6EA5u);

    // ... and a click there reaches it, in its own client coordinates.
    driver.Click({130, 130});
    EXPECT_TRUE(layered.received.empty());
    ASSERT_EQ(below.Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(below.received[0].second, (POINT{80, 80}));
    // Without the colour key the same pixel belongs to the layered window (the click raised the one below).
    below.received.clear();
    layered.BringWindowToTop();
    SetLayeredWindowAttributes(layered.m_hWnd, 0, 255, LWA_ALPHA);
    driver.Click({130, 130});
    EXPECT_TRUE(below.received.empty());
    EXPECT_EQ(layered.Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST(LayeredInput, PerPixelAlphaImageHolesAndCaptionDrag) {
    gui::HeadlessDriver driver({400, 300});
    PaintedWindow below(RGB(200, 30, 30));
    below.CreateEx(0, L"below", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 400, 300), nullptr, 0);
    PaintedWindow background(RGB(0, 0, 0));
    background.dragAnywhere = true;
    background.CreateEx(WS_EX_LAYERED, L"bg", L"", WS_POPUP | WS_VISIBLE, MakeRect(10, 10, 10, 10), nullptr, 0);
    // An image with a transparent left half: the window takes the image's size and shape.
    gui::Bitmap image(100, 60);
    gui::Canvas(image).FillReplace(MakeRect(50, 0, 50, 60), 0xFF0000FF);
    CDC source;
    source.CreateCompatibleDC(nullptr);
    const HBITMAP pixels = gui::AddBitmap(image.Clone());
    source.SelectObject(pixels);
    const POINT at{20, 30};
    const SIZE size{100, 60};
    BLENDFUNCTION blend;
    ASSERT_TRUE(UpdateLayeredWindow(background.m_hWnd, nullptr, &at, &size, source.m_hDC, nullptr, 0, &blend, ULW_ALPHA));
    driver.PumpUntilIdle();
    RECT r;
    background.GetWindowRect(&r);
    EXPECT_EQ(r, MakeRect(20, 30, 100, 60));

    driver.Click({40, 50}); // transparent half
    EXPECT_EQ(below.Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // Dragging the shown half moves the window by the mouse's way (HTCAPTION).
    background.BringWindowToTop();
    driver.Drag({100, 50}, {160, 90});
    background.GetWindowRect(&r);
    EXPECT_EQ(r, MakeRect(80, 70, 100, 60));
    EXPECT_EQ(background.Messages(), std::vector<UINT>{WM_NCLBUTTONDOWN});
    DeleteObject(pixels);
}

// A caption drag runs from the press to the release: a quick click leaves nothing to follow the pointer, and a
// window that goes out of sight mid-drag (its release may reach another program) is dropped.
// A window dragged by any of its pixels on a headless screen, and where it is.
class CaptionDrag : public ::testing::Test {
protected:
    void Open(const RECT& place) {
        window.dragAnywhere = true;
        window.CreateEx(0, L"bg", L"", WS_POPUP | WS_VISIBLE, place, nullptr, 0);
    }
    RECT place() const {
        RECT r;
        window.GetWindowRect(&r);
        return r;
    }
    gui::HeadlessDriver driver{{400, 300}};
    PaintedWindow window{RGB(0, 0, 200)};
};

TEST_F(CaptionDrag, EndsWithTheReleaseOrWhenTheWindowGoes) {
    Open(MakeRect(20, 20, 100, 60));
    driver.Click({50, 50});
    driver.MoveMouse({150, 150});
    EXPECT_EQ(place(), MakeRect(20, 20, 100, 60)) << "moved after a click";

    gui::InputEvent press;
    press.kind = gui::InputEvent::Kind::ButtonDown;
    press.screen = {50, 50};
    gui::DeliverInput(press);
    driver.MoveMouse({60, 70});
    EXPECT_EQ(place(), MakeRect(30, 40, 100, 60)) << "the drag moves the window";
    window.ShowWindow(SW_HIDE);
    window.ShowWindow(SW_SHOW);
    driver.MoveMouse({150, 150});
    EXPECT_EQ(place(), MakeRect(30, 40, 100, 60)) << "moved after it was hidden mid-drag";
}

// A box that opens ends what the mouse was doing with the button held, as on the system's desktop: the dragged
// window stays where the box found it while the pointer moves on, in the box and after it, and a capture goes.
TEST_F(CaptionDrag, EndsWhenABoxOpensAndTheBoxTakesTheCapture) {
    Open(MakeRect(20, 20, 200, 150));
    const auto deliver = [](gui::InputEvent::Kind kind, POINT screen) {
        gui::InputEvent event;
        event.kind = kind;
        event.screen = screen;
        gui::DeliverInput(event);
    };

    driver.MoveMouse({50, 50});
    deliver(gui::InputEvent::Kind::ButtonDown, {50, 50});
    driver.MoveMouse({60, 70});
    ASSERT_EQ(place(), MakeRect(30, 40, 200, 150)) << "the drag moves the window";
    PassingBox box(window, [&] {
        deliver(gui::InputEvent::Kind::MouseMove, {120, 110});
        driver.PumpUntilIdle();
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(place(), MakeRect(30, 40, 200, 150)) << "followed the pointer under the box";
    driver.MoveMouse({150, 150});
    deliver(gui::InputEvent::Kind::ButtonUp, {150, 150});
    driver.PumpUntilIdle();
    EXPECT_EQ(place(), MakeRect(30, 40, 200, 150)) << "followed the pointer after the box";

    window.SetCapture();
    CWnd* heldInTheBox = &window;
    PassingBox captureBox(window, [&] { heldInTheBox = CWnd::GetCapture(); });
    EXPECT_EQ(captureBox.DoModal(), IDOK);
    EXPECT_EQ(heldInTheBox, nullptr) << "the capture outlived the box's opening";
}

TEST(LayeredInput, HoverAfterOneMillisecondAndLeaveTracking) {
    gui::HeadlessDriver driver({400, 300});
    PaintedWindow left(RGB(10, 10, 200)), right(RGB(200, 200, 10));
    left.trackOnClick = true;
    left.CreateEx(0, L"left", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 100, 100), nullptr, 0);
    right.CreateEx(0, L"right", L"", WS_POPUP | WS_VISIBLE, MakeRect(100, 0, 100, 100), nullptr, 0);
    driver.Click({50, 50});
    left.received.clear();
    driver.MoveMouse({52, 50});
    EXPECT_TRUE(left.received.empty()); // no hover before the time passes
    driver.Advance(10);                 // the shortest timer period covers the 1 ms asked for
    EXPECT_EQ(left.Messages(), std::vector<UINT>{WM_MOUSEHOVER});
    EXPECT_EQ(left.received[0].second, (POINT{52, 50}));
    driver.Advance(50);
    EXPECT_EQ(left.Messages().size(), 1u); // once per tracking request
    driver.MoveMouse({150, 50});
    EXPECT_EQ(left.Messages(), (std::vector<UINT>{WM_MOUSEHOVER, WM_MOUSELEAVE}));
    driver.MoveMouse({50, 50});
    driver.MoveMouse({150, 50});
    EXPECT_EQ(left.Messages().size(), 2u); // leave is reported only while tracked
}

TEST(WindowOrder, OwnedWindowsStayAboveTheirOwnerAndDisabledOwnersTakeNoClicks) {
    gui::HeadlessDriver driver({400, 300});
    PaintedWindow owner(RGB(100, 100, 100)), owned(RGB(150, 150, 150)), box(RGB(200, 200, 200)), other(RGB(50, 50, 50));
    owner.CreateEx(0, L"owner", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 200, 200), nullptr, 0);
    owned.CreateEx(0, L"owned", L"", WS_POPUP | WS_VISIBLE, MakeRect(50, 50, 50, 50), &owner, 0);
    // A box over the owned window (a modal dialog over a background window's hosted dialog).
    box.CreateEx(0, L"box", L"", WS_POPUP | WS_VISIBLE, MakeRect(60, 60, 20, 20), &owned, 0);
    other.CreateEx(0, L"other", L"", WS_POPUP | WS_VISIBLE, MakeRect(20, 20, 150, 150), nullptr, 0);
    EXPECT_EQ(gui::TopLevelWindows().front(), &other);
    // Raised (a click on the owner, a drag by its caption), it brings its owned windows along in their own order.
    owner.BringWindowToTop();
    EXPECT_EQ(gui::TopLevelWindows(), (std::vector<CWnd*>{&box, &owned, &owner, &other}));
    owner.BringWindowToTop();
    EXPECT_EQ(gui::TopLevelWindows(), (std::vector<CWnd*>{&box, &owned, &owner, &other}));
    owned.EnableWindow(FALSE);
    driver.Click({70, 70});
    EXPECT_EQ(box.Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    owner.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
    EXPECT_EQ(gui::TopLevelWindows().front(), &owner);

    owner.EnableWindow(FALSE);
    driver.Click({10, 10});
    EXPECT_TRUE(owner.received.empty());
    // Destroying the owner takes the owned window with it.
    const HWND ownedHandle = owned.m_hWnd;
    owner.DestroyWindow();
    EXPECT_FALSE(IsWindow(ownedHandle));
    EXPECT_EQ(gui::TopLevelWindows(), std::vector<CWnd*>{&other});
}
