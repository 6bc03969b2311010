/*
 * Turns a desktop's description into the rectangle windows are placed in, and fits a window into
 * such a rectangle. A layout's monitors are first clipped to the screen, one is picked by its
 * mark, the pointer or a given point, and its area is then cut by the announced work area and by
 * the panels in turn. These steps work on the layout passed in and keep nothing between calls. The
 * shared state is the model layout, guarded by its own mutex.
 */
#include "platform/gui/window/WorkArea.h"

#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Wnd.h"

#include <algorithm>
#include <mutex>

namespace gui {

namespace {

// The monitors as far as they lie on the screen (a monitor the screen shrank away from is gone); the whole screen
// when none is left.
std::vector<Monitor> MonitorsOnScreen(const DesktopLayout& layout) {
    const RECT screen{0, 0, layout.screen.cx, layout.screen.cy};
    std::vector<Monitor> shown;
    for (const Monitor& monitor : layout.monitors)
        if (const RECT area = IntersectRects(monitor.area, screen); !area.IsEmpty())
            shown.push_back(Monitor{area, monitor.primary});
    // From here on the list is never empty, so PrimaryMonitor can take its front without a check.
    if (shown.empty())
        shown.push_back(Monitor{screen, true});
    return shown;
}

// The area less one panel: the panel stands along the side whose cut takes the least (a panel along the bottom
// reaches the bottom edge and takes its own height; counted from the top it would take everything).
RECT LessPanel(const RECT& area, const RECT& panel) {
    const RECT overlap = IntersectRects(area, panel);
    if (overlap.IsEmpty())
        return area;
    RECT best = area;
    int least = -1;
    // On a tie the side considered first wins. In an area 0,0,1920,1080 the panel 0,1040,600,1080
    // touches the bottom and the left: the bottom cut takes 40, the left one 600, so 0,0,1920,1040
    // is left. A panel that touches no side changes nothing.
    const auto consider = [&](bool along, RECT cut, int taken) {
        if (along && !cut.IsEmpty() && (least < 0 || taken < least)) {
            best = cut;
            least = taken;
        }
    };
    consider(overlap.top <= area.top, RECT{area.left, overlap.bottom, area.right, area.bottom},
             overlap.bottom - area.top);
    consider(overlap.bottom >= area.bottom, RECT{area.left, area.top, area.right, overlap.top},
             area.bottom - overlap.top);
    consider(overlap.left <= area.left, RECT{overlap.right, area.top, area.right, area.bottom},
             overlap.right - area.left);
    consider(overlap.right >= area.right, RECT{area.left, area.top, overlap.left, area.bottom},
             area.right - overlap.left);
    return best;
}

// The monitor's area less the announced work area's cut and the panels along its edges.
RECT LessPanels(RECT area, const DesktopLayout& layout) {
    if (layout.announcedWorkArea)
        if (const RECT cut = IntersectRects(area, *layout.announcedWorkArea); !cut.IsEmpty())
            area = cut;
    // Each panel is measured against what the cuts before it left, so one the announced work area
    // already excludes no longer overlaps and is not taken off twice.
    for (const RECT& panel : layout.panels)
        area = LessPanel(area, panel);
    return area;
}

struct Model {
    std::mutex lock;
    std::optional<DesktopLayout> layout;
};

Model& TheModel() {
    static Model model;
    return model;
}

} // namespace

RECT PrimaryMonitor(const DesktopLayout& layout) {
    const std::vector<Monitor> monitors = MonitorsOnScreen(layout);
    for (const Monitor& monitor : monitors)
        if (monitor.primary)
            return monitor.area;
    if (layout.pointer)
        for (const Monitor& monitor : monitors)
            if (monitor.area.Contains(*layout.pointer))
                return monitor.area;
    return monitors.front().area;
}

RECT DesktopWorkArea(const DesktopLayout& layout) {
    return LessPanels(PrimaryMonitor(layout), layout);
}

RECT WorkAreaAt(const DesktopLayout& layout, POINT point) {
    for (const Monitor& monitor : MonitorsOnScreen(layout))
        if (monitor.area.Contains(point))
            return LessPanels(monitor.area, layout);
    return DesktopWorkArea(layout);
}

// std::clamp needs its low bound no higher than its high one, so the oversized case is split off
// first. In an area 0,0,800,600 the window 100,50,1100,250 is 1000 wide and gets x = 800 - 1000 =
// -200, while y stays 50.
RECT KeptInside(const RECT& window, const RECT& area) {
    const int width = window.Width(), height = window.Height();
    const int x = width > area.Width() ? area.right - width
                                       : std::clamp(static_cast<int>(window.left), static_cast<int>(area.left),
                                                    static_cast<int>(area.right) - width);
    const int y = height > area.Height() ? area.top
                                         : std::clamp(static_cast<int>(window.top), static_cast<int>(area.top),
                                                      static_cast<int>(area.bottom) - height);
    return RECT{x, y, x + width, y + height};
}

bool CaptionInSight(const RECT& window, const DesktopLayout& layout) {
    // The right edge is exclusive, so the last column of the window is right - 1.
    const POINT corner{window.right - 1, window.top};
    for (const Monitor& monitor : MonitorsOnScreen(layout))
        if (monitor.area.Contains(corner))
            return true;
    return false;
}

DesktopLayout ModelDesktopLayout() {
    Model& model = TheModel();
    std::lock_guard guard(model.lock);
    DesktopLayout layout = model.layout.value_or(DesktopLayout{});
    // ScreenSize() runs with the model's lock held and must not call back into the model, as the
    // mutex is not recursive.
    if (layout.screen.cx <= 0 || layout.screen.cy <= 0)
        layout.screen = ScreenSize();
    return layout;
}

void SetModelDesktopLayout(std::optional<DesktopLayout> layout) {
    Model& model = TheModel();
    std::lock_guard guard(model.lock);
    model.layout = std::move(layout);
}

DesktopLayout CurrentDesktopLayout() {
    // The local pointer keeps the desktop alive until Layout() has returned.
    const std::shared_ptr<Desktop> desktop = GetDesktop();
    return desktop ? desktop->Layout() : ModelDesktopLayout();
}

} // namespace gui
