/*
 * Places an owned 40 by 30 popup over its owner's middle and compares all four edges, so a changed
 * size fails too; an owner that is hidden or minimised must leave the popup where it was created.
 */
#include "platform/gui/window/CenterOnOwner.h"
#include "platform/gui/window/Wnd.h"

#include <gtest/gtest.h>

namespace {

class Plain : public CWnd {
public:
    ~Plain() override { DestroyWindow(); }
};

TEST(CenterWindowOnOwner, CentresOverAShownOwnerAndLeavesItAloneOtherwise) {
    struct Case {
        const char* name;
        RECT owner;
        int showOwner;
        RECT expected;
    };
    // In the first case the owner's middle is -101 / 2 = -50, less half the popup's width, 20,
    // gives -70; rounding down would give -71.
    const Case cases[] = {
        // Halves round toward zero, also left of and above the screen's origin.
        {"shown", RECT{-101, -51, 0, 0}, SW_SHOW, RECT{-70, -40, -30, -10}},
        {"shown, odd sizes", RECT{10, 10, 111, 61}, SW_SHOW, RECT{40, 20, 80, 50}},
        {"hidden", RECT{10, 10, 111, 61}, SW_HIDE, RECT{500, 400, 540, 430}},
        {"minimised", RECT{10, 10, 111, 61}, SW_MINIMIZE, RECT{500, 400, 540, 430}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plain owner;
        // Declared after the owner, so it is destroyed first, while its owner still exists.
        Plain window;
        ASSERT_TRUE(owner.CreateEx(0, L"owner", L"", WS_POPUP, c.owner, nullptr, 0));
        ASSERT_TRUE(window.CreateEx(0, L"window", L"", WS_POPUP | WS_VISIBLE, RECT{500, 400, 540, 430}, &owner, 0));
        owner.ShowWindow(c.showOwner);
        CenterWindowOnOwner(window.GetSafeHwnd(), owner.GetSafeHwnd());
        RECT moved{};
        window.GetWindowRect(&moved);
        EXPECT_EQ(moved.left, c.expected.left);
        EXPECT_EQ(moved.top, c.expected.top);
        EXPECT_EQ(moved.right, c.expected.right);
        EXPECT_EQ(moved.bottom, c.expected.bottom);
    }
    // Handles that are not windows change nothing and do not crash.
    CenterWindowOnOwner(nullptr, nullptr);
}

} // namespace
