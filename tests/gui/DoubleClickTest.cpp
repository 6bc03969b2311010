// Double clicks as the window layer counts them from the presses the presenters deliver, and what a window gets
// for the second press: its double-click message when it handles one, else a plain press.
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/ClickCounter.h"
#include "platform/gui/window/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SecondPress {
    const char* name;
    uintptr_t window;
    bool right;
    POINT at;
    uint32_t time;
    bool twice;
};

// The first press: window 1, left button, at (100, 100), at time 10000.
TEST(ClickCounter, TheSecondPressIsADoubleClickOnlyWhenItIsCloseInTimeAndPlace) {
    const std::vector<SecondPress> cases = {
        {"at once", 1, false, {100, 100}, 10000, true},
        {"just within the time", 1, false, {100, 100}, 10500, true},
        {"too late", 1, false, {100, 100}, 10501, false},
        {"a few pixels off", 1, false, {104, 96}, 10200, true},
        {"too far sideways", 1, false, {105, 100}, 10200, false},
        {"too far down", 1, false, {100, 105}, 10200, false},
        {"another window", 2, false, {100, 100}, 10200, false},
        {"the other button", 1, true, {100, 100}, 10200, false},
        {"an earlier time", 1, false, {100, 100}, 9990, false},
    };
    for (const SecondPress& c : cases) {
        gui::ClickCounter counter;
        EXPECT_FALSE(counter.Press(1, false, {100, 100}, 10000)) << c.name;
        EXPECT_EQ(counter.Press(c.window, c.right, c.at, c.time), c.twice) << c.name;
    }
}

TEST(ClickCounter, AThirdPressStartsOverAndTheServerClockMayWrap) {
    gui::ClickCounter counter;
    const uint32_t start = 0xFFFFFF00u; // 256 ms before the X server's clock wraps
    std::vector<bool> counted;
    for (uint32_t step = 0; step < 5; ++step)
        counted.push_back(counter.Press(7, false, {5, 5}, start + step * 100));
    EXPECT_EQ(counted, (std::vector<bool>{false, true, false, true, false}));
    // A press that breaks a pair: the next press pairs with it, not with the one before.
    counter.Reset();
    EXPECT_FALSE(counter.Press(7, false, {5, 5}, 0));
    EXPECT_FALSE(counter.Press(8, false, {5, 5}, 100));
    EXPECT_FALSE(counter.Press(7, false, {5, 5}, 200));
}

TEST(ClickCounter, TheDesktopsDoubleClickTimeCounts) {
    ASSERT_TRUE(SetDoubleClickTime(250));
    gui::ClickCounter counter;
    counter.Press(1, false, {0, 0}, 1000);
    const bool late = counter.Press(1, false, {0, 0}, 1300);
    counter.Press(1, false, {0, 0}, 2000);
    const bool quick = counter.Press(1, false, {0, 0}, 2200);
    SetDoubleClickTime(0);
    EXPECT_FALSE(late);
    EXPECT_TRUE(quick);
    EXPECT_EQ(GetDoubleClickTime(), 500u);
}

// A top-level window that records its mouse messages; it handles double clicks when told to.
class Recorder : public CWnd {
public:
    explicit Recorder(bool takesDoubleClicks) {
        m_background = RGB(90, 90, 90);
        std::vector<UINT> messages{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN};
        if (takesDoubleClicks)
            messages.insert(messages.end(), {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK});
        for (UINT message : messages)
            m_map.On(message, [this, message](WPARAM, LPARAM) {
                received.push_back(message);
                return 0;
            });
    }
    ~Recorder() override { DestroyWindow(); }
    std::vector<UINT> received;
};

TEST(DoubleClick, AWindowThatHandlesNoDoubleClickTakesTheSecondPressAsAPress) {
    gui::HeadlessDriver driver;
    for (const bool takes : {true, false}) {
        Recorder window(takes);
        window.CreateEx(0, L"Recorder", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 200, 100), nullptr, 0);
        driver.DoubleClick({50, 50});
        driver.DoubleClick({50, 50}, true);
        const UINT second = takes ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        const UINT secondRight = takes ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
        EXPECT_EQ(window.received, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, second, WM_LBUTTONUP,
                                                      WM_RBUTTONDOWN, secondRight}))
            << (takes ? "handles double clicks" : "handles presses only");
        window.DestroyWindow();
    }
}

} // namespace
