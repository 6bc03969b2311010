#pragma once
// Resizing a top-level window with a sizing border (WS_THICKFRAME) by dragging that border, done by the window
// layer itself: the launcher's X windows are override-redirect, so no window manager resizes them. The border
// lies inside the window (windows have no frame around their client area).
#include "platform/gui/window/WinDefs.h"

namespace gui {

constexpr int kSizingBorder = 5;  // pixels along each edge that grab the border
constexpr int kSizingCorner = 16; // pixels from a corner along an edge that grab the corner
constexpr SIZE kMinimumSize{160, 120};

// HTLEFT ... HTBOTTOMRIGHT.
bool IsSizingHit(LRESULT hitTest);
// The part of the sizing border of a window at `window` (screen coordinates) under the screen point; HTCLIENT
// inside the border, HTNOWHERE outside the window.
LRESULT SizingHitTest(const RECT& window, POINT screen);
// The place of a window that was at `start` after the part `hitTest` of its border was dragged by (dx, dy):
// the dragged edges move, the others stay; never smaller than kMinimumSize (nor than it was, when it was
// smaller to begin with).
RECT ResizedRect(const RECT& start, LRESULT hitTest, int dx, int dy);

} // namespace gui
