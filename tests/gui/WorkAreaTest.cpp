/*
 * Checks where windows may be placed, on desktops written out by hand as layouts of screen size,
 * monitors, announced work area, panels and pointer. One group of cases turns a layout into the
 * free rectangle of a monitor, chosen by its primary flag, the pointer or a given point. Another
 * shifts a window into such a rectangle without resizing it, and a third asks whether a window's
 * top right corner can be reached. The tests share nothing but the printer for rectangles and can
 * run in any order.
 */
#include "platform/gui/window/WorkArea.h"

#include <gtest/gtest.h>

using gui::DesktopLayout;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace,
// where RECT lives; without it a failed comparison would show a rectangle as raw bytes.
static void PrintTo(const RECT& r, std::ostream* out) {
    *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

// The work area over the desktops players have: one monitor or two, which one is primary, panels and the
// manager's announced work area, a screen that shrank away from a monitor.
TEST(WorkArea, PrimaryMonitorLessItsPanels) {
    // The two monitors share the edge x = 1280: right and bottom lie just outside a rectangle, so
    // that column belongs to the right monitor alone.
    const RECT left{0, 0, 1280, 800}, right{1280, 0, 2560, 800};
    struct Case {
        const char* desktop;
        DesktopLayout layout;
        RECT expected;
    };
    // The optional parts of a layout come in the order announced work area, panels, pointer. The
    // announced area spans the whole screen, so it is intersected with the chosen monitor:
    // (0,30)-(2560,800) over the left one gives (0,30)-(1280,800).
    const Case cases[] = {
        {"no monitors: the screen", {{1024, 768}, {}, {}, {}, {}}, RECT{0, 0, 1024, 768}},
        {"one monitor", {{1024, 768}, {{RECT{0, 0, 1024, 768}, true}}, {}, {}, {}}, RECT{0, 0, 1024, 768}},
        {"two side by side, the left primary",
         {{2560, 800}, {{left, true}, {right, false}}, {}, {}, POINT{2000, 10}},
         left},
        {"two side by side, the right primary", {{2560, 800}, {{left, false}, {right, true}}, {}, {}, {}}, right},
        {"none primary: the pointer's",
         {{2560, 800}, {{left, false}, {right, false}}, {}, {}, POINT{1500, 300}},
         right},
        {"none primary, no pointer: the first", {{2560, 800}, {{left, false}, {right, false}}, {}, {}, {}}, left},
        {"a panel along the bottom", {{1024, 768}, {}, {}, {RECT{0, 740, 1024, 768}}, {}}, RECT{0, 0, 1024, 740}},
        {"a panel along the left and one along the top",
         {{1024, 768}, {}, {}, {RECT{0, 0, 48, 768}, RECT{0, 0, 1024, 24}}, {}},
         RECT{48, 24, 1024, 768}},
        {"a panel on the other monitor leaves the primary whole",
         {{2560, 800}, {{left, true}, {right, false}}, {}, {RECT{1280, 770, 2560, 800}}, {}},
         left},
        {"a panel at the bottom of the primary on the right",
         {{2560, 800}, {{left, false}, {right, true}}, {}, {RECT{1280, 770, 2560, 800}}, {}},
         RECT{1280, 0, 2560, 770}},
        {"the announced work area cuts the primary",
         {{2560, 800}, {{left, true}, {right, false}}, RECT{0, 30, 2560, 800}, {}, {}},
         RECT{0, 30, 1280, 800}},
        {"a monitor the screen shrank away from is gone",
         {{800, 600}, {{RECT{0, 0, 1024, 768}, true}}, {}, {}, {}},
         RECT{0, 0, 800, 600}},
        {"a primary wholly off the shrunk screen: the one left",
         {{1280, 800}, {{left, false}, {right, true}}, {}, {}, {}},
         left},
        {"a panel as large as the monitor is ignored",
         {{1024, 768}, {}, {}, {RECT{0, 0, 1024, 768}}, {}},
         RECT{0, 0, 1024, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::DesktopWorkArea(c.layout), c.expected) << c.desktop;
}

// A window that fits moves no further than needed; one too large keeps its top (the caption) and its right edge
// (the close button) in the area.
TEST(WorkArea, KeptInsideKeepsTheCaptionAndTheCloseButton) {
    const RECT area{0, 0, 800, 570};
    struct Case {
        const char* window;
        RECT placed;
        RECT expected;
    };
    // Size is kept in every row. The window from -60 to 860 is 920 wide, so putting its right edge
    // at 800 leaves its left at -120; at 600 high in an area of 570 it starts at 0 and hangs out
    // 30 below.
    const Case cases[] = {
        {"inside: where it is", RECT{100, 50, 500, 350}, RECT{100, 50, 500, 350}},
        {"past the right and the bottom", RECT{600, 400, 1000, 700}, RECT{400, 270, 800, 570}},
        {"above and left of the area", RECT{-50, -20, 350, 280}, RECT{0, 0, 400, 300}},
        {"wider and taller than the area", RECT{-60, -15, 860, 585}, RECT{-120, 0, 800, 600}},
        {"wider only", RECT{-60, 400, 860, 500}, RECT{-120, 400, 800, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::KeptInside(c.placed, area), c.expected) << c.window;
}

TEST(WorkArea, CaptionInSightWhereItsTopRightCornerIsOnAMonitor) {
    const DesktopLayout two{
        {2560, 800}, {{RECT{0, 0, 1280, 800}, true}, {RECT{1280, 0, 2560, 800}, false}}, {}, {}, {}};
    EXPECT_TRUE(gui::CaptionInSight(RECT{820, 100, 1740, 700}, two)) << "across the seam, yet reachable";
    // The corner is at x = 620, y = 0: the topmost row of a monitor counts as on it.
    EXPECT_TRUE(gui::CaptionInSight(RECT{-300, 0, 620, 600}, two)) << "its left off the screen";
    EXPECT_FALSE(gui::CaptionInSight(RECT{2000, 100, 2920, 700}, two)) << "its close button past the right";
    EXPECT_FALSE(gui::CaptionInSight(RECT{100, -30, 1020, 570}, two)) << "its caption above the screen";
    // The monitor still reports 1024 by 768 while the screen is only 800 by 600. The corner at x =
    // 972 is inside the stale monitor but off the screen, so monitors must be clipped to the
    // screen before the corner is looked up.
    const DesktopLayout shrunk{{800, 600}, {{RECT{0, 0, 1024, 768}, true}}, {}, {}, {}};
    EXPECT_FALSE(gui::CaptionInSight(RECT{52, 84, 972, 684}, shrunk)) << "the installer after the shrink";
}

// A window that belongs to another (a drop-down list) stays on that one's monitor, primary or not.
TEST(WorkArea, WorkAreaAtAPointIsItsMonitors) {
    const DesktopLayout two{{2560, 800},
                            {{RECT{0, 0, 1280, 800}, true}, {RECT{1280, 0, 2560, 800}, false}},
                            {},
                            {RECT{1280, 770, 2560, 800}},
                            {}};
    // The panel takes the lowest 30 rows of the right monitor only, so the same layout gives a
    // bottom of 770 here and 800 for the point on the left.
    EXPECT_EQ(gui::WorkAreaAt(two, POINT{1500, 300}), (RECT{1280, 0, 2560, 770}));
    EXPECT_EQ(gui::WorkAreaAt(two, POINT{100, 300}), (RECT{0, 0, 1280, 800}));
    EXPECT_EQ(gui::WorkAreaAt(two, POINT{-50, 300}), (RECT{0, 0, 1280, 800})) << "off every monitor: the primary";
}
