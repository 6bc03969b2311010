// The cursor a point shows and resizing a window by its sizing border, headless: the border lies over the
// children, a child that sets its own cursor while the pointer moves over it shows that one, and a corner drag
// resizes the window down to the minimum size and no further.
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Sizing.h"

#include <gtest/gtest.h>

namespace {

using gui::CursorKind;

const RECT kWindow = MakeRect(100, 100, 400, 300);
const RECT kLink = MakeRect(150, 120, 100, 20); // in the window

// A child whose mouse-move handler sets the hand over its "link" area, and which counts presses.
class LinkChild : public CWnd {
public:
    LinkChild() {
        m_map.On(WM_MOUSEMOVE, [](WPARAM, LPARAM lParam) {
            if (kLink.Contains({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return 0;
        });
        m_map.On(WM_LBUTTONDOWN, [this](WPARAM, LPARAM) {
            ++clicks;
            return 0;
        });
    }
    int clicks = 0;
};

// A top-level window covered by one LinkChild.
class Panel : public CWnd {
public:
    explicit Panel(DWORD style) {
        m_background = RGB(200, 200, 200); // shown pixels take input
        m_map.On(WM_SIZE, [this](WPARAM, LPARAM lParam) {
            sizes.push_back(SIZE{LOWORD(lParam), HIWORD(lParam)});
            return 0;
        });
        EXPECT_TRUE(CreateEx(0, L"panel", L"", WS_POPUP | WS_VISIBLE | style, kWindow, nullptr, 0));
        // The child covers the whole client area, the border included.
        EXPECT_TRUE(child.Create(L"child", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 400, 300), this, 1));
    }
    ~Panel() override { DestroyWindow(); }
    RECT Rect() {
        RECT r;
        GetWindowRect(&r);
        return r;
    }
    std::vector<SIZE> sizes;
    LinkChild child;
};

POINT At(int x, int y) {
    return {kWindow.left + x, kWindow.top + y};
}

} // namespace

TEST(SizingBorder, PartsOfTheBorderAndTheRectAfterADrag) {
    struct Hit {
        POINT point;
        LRESULT expected;
    };
    for (const Hit& c : {Hit{At(200, 150), HTCLIENT}, Hit{At(0, 150), HTLEFT}, Hit{At(4, 150), HTLEFT},
                         Hit{At(5, 150), HTCLIENT}, Hit{At(399, 150), HTRIGHT}, Hit{At(200, 0), HTTOP},
                         Hit{At(200, 299), HTBOTTOM}, Hit{At(0, 0), HTTOPLEFT}, Hit{At(15, 2), HTTOPLEFT},
                         Hit{At(2, 15), HTTOPLEFT}, Hit{At(398, 297), HTBOTTOMRIGHT}, Hit{At(398, 1), HTTOPRIGHT},
                         Hit{At(1, 290), HTBOTTOMLEFT}, Hit{{kWindow.left - 1, 150}, HTNOWHERE}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(gui::SizingHitTest(kWindow, c.point), c.expected);
    }

    struct Drag {
        LRESULT hit;
        int dx, dy;
        RECT expected;
    };
    const RECT small = MakeRect(0, 0, 100, 80); // smaller than the minimum to begin with
    for (const Drag& c : {
             Drag{HTBOTTOMRIGHT, 60, 40, MakeRect(100, 100, 460, 340)},
             Drag{HTLEFT, -30, 99, MakeRect(70, 100, 430, 300)},
             Drag{HTTOP, 5, 20, MakeRect(100, 120, 400, 280)},
             // Shrinking stops at the minimum size; the edges not dragged stay where they were.
             Drag{HTTOPLEFT, 1000, 1000, MakeRect(500 - gui::kMinimumSize.cx, 400 - gui::kMinimumSize.cy,
                                                    gui::kMinimumSize.cx, gui::kMinimumSize.cy)},
             Drag{HTRIGHT, -1000, 0, MakeRect(100, 100, gui::kMinimumSize.cx, 300)},
         }) {
        SCOPED_TRACE(testing::Message() << "hit " << c.hit << " by " << c.dx << "," << c.dy);
        EXPECT_EQ(gui::ResizedRect(kWindow, c.hit, c.dx, c.dy), c.expected);
    }
    EXPECT_EQ(gui::ResizedRect(small, HTBOTTOMRIGHT, -50, -50), small);
    EXPECT_EQ(gui::ResizedRect(small, HTBOTTOMRIGHT, 20, 10), MakeRect(0, 0, 120, 90));
}

TEST(Cursors, APointShowsTheSizingCursorOnTheBorderAndTheHandAWindowSets) {
    gui::HeadlessDriver driver;
    Panel resizable(WS_THICKFRAME);
    driver.PumpUntilIdle();
    struct Case {
        POINT point;
        CursorKind expected;
    };
    // The hand is checked between other shapes: each move shows the cursor set for it, nothing left over.
    for (const Case& c : {Case{At(200, 200), CursorKind::Arrow}, Case{At(200, 130), CursorKind::Hand},
                          Case{At(2, 150), CursorKind::SizeWE}, Case{At(200, 130), CursorKind::Hand},
                          Case{At(200, 298), CursorKind::SizeNS}, Case{At(398, 298), CursorKind::SizeNWSE},
                          Case{At(398, 2), CursorKind::SizeNESW}, Case{At(200, 200), CursorKind::Arrow},
                          Case{{20, 20}, CursorKind::Arrow}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(driver.CursorAt(c.point), c.expected);
    }

    // Without a sizing border the edge is the child's like any other point.
    Panel fixed(0);
    fixed.SetWindowPos(HWND_TOP, 500, 400, 300, 200, SWP_NOZORDER);
    driver.PumpUntilIdle();
    EXPECT_EQ(driver.CursorAt({501, 450}), CursorKind::Arrow);
    driver.Drag({501, 450}, {450, 450});
    EXPECT_EQ(fixed.Rect(), MakeRect(500, 400, 300, 200));
    EXPECT_EQ(fixed.child.clicks, 1);
}

TEST(Cursors, DraggingTheBorderResizesTheWindowAndItsClientHearsOfIt) {
    gui::HeadlessDriver driver;
    Panel panel(WS_THICKFRAME);
    driver.PumpUntilIdle();
    panel.sizes.clear();

    driver.Drag(At(398, 298), At(398 + 60, 298 + 40));
    EXPECT_EQ(panel.Rect(), MakeRect(100, 100, 460, 340));
    ASSERT_FALSE(panel.sizes.empty());
    EXPECT_EQ(panel.sizes.back(), (SIZE{460, 340}));
    EXPECT_EQ(panel.child.clicks, 0); // the border took the press, not the child under it

    // The left edge dragged far to the right: the window keeps the minimum width, its right edge stays.
    driver.Drag(At(1, 150), At(1 + 1000, 150));
    EXPECT_EQ(panel.Rect(), MakeRect(560 - gui::kMinimumSize.cx, 100, gui::kMinimumSize.cx, 340));
    // A press inside still reaches the child.
    driver.Click(At(430, 200));
    EXPECT_EQ(panel.child.clicks, 1);
}
