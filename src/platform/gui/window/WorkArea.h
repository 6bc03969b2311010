#pragma once
// Where windows go on a desktop of one or more monitors. "The desktop work area" is the primary monitor's
// rectangle (the one the desktop marks primary, else the one the pointer is on, else the first) less the panels
// along its edges: the part of the screen a window placed without an owner comes up in, so that it never lies
// across the seam of two monitors nor under a panel. A window larger than the work area is placed so that its
// caption and its close button, at its top right as on every window of the launcher, stay on the screen.
#include "platform/gui/window/WinDefs.h"

#include <optional>
#include <vector>

namespace gui {

struct Monitor {
    RECT area{};
    bool primary = false;
};

// The screen as a desktop describes it: its size, its monitors (none: one monitor as large as the screen), the
// work area the window manager announces for the whole screen (X11 _NET_WORKAREA) and the rectangles the panels
// keep for themselves (X11 _NET_WM_STRUT(_PARTIAL) of the docks, in screen coordinates), and the pointer.
struct DesktopLayout {
    SIZE screen{};
    std::vector<Monitor> monitors;
    std::optional<RECT> announcedWorkArea;
    std::vector<RECT> panels;
    std::optional<POINT> pointer;
};

// The primary monitor's rectangle (see above); the whole screen without monitors.
RECT PrimaryMonitor(const DesktopLayout& layout);
// The primary monitor less the panels: the announced work area cuts it where the two overlap, and each panel that
// reaches into the monitor cuts the side it stands along. A cut that would leave nothing is ignored.
RECT DesktopWorkArea(const DesktopLayout& layout);
// The same for the monitor the point lies on (the primary one when it lies on none): where a window that belongs
// to another one there (a drop-down list) stays.
RECT WorkAreaAt(const DesktopLayout& layout, POINT point);

// Moves `window` into `area`: a window that fits is moved no further than needed to lie inside it; one wider
// than the area has its right edge (the close button) at the area's right, one taller has its top (the
// caption) at the area's top.
RECT KeptInside(const RECT& window, const RECT& area);

// Whether the player can still reach the window's caption: its top edge and its top right corner (the close
// button) lie on one of the monitors.
bool CaptionInSight(const RECT& window, const DesktopLayout& layout);

// The layout the window layer places windows by when no desktop is installed (headless runs and tests): by
// default one monitor as large as ScreenSize(). Tests set monitors and panels here.
DesktopLayout ModelDesktopLayout();
void SetModelDesktopLayout(std::optional<DesktopLayout> layout);

// The desktop's layout now: the installed desktop's (Desktop::Layout), else the model's.
DesktopLayout CurrentDesktopLayout();

} // namespace gui
