/*
 * Turns a point on a window's edge into a hit-test code, and a drag of that edge into the window's
 * new rectangle. SizingHitTest picks the code, IsSizingHit tells border codes from the rest, and
 * ResizedRect takes the same code with the distance dragged. Nothing is kept between calls, so the
 * caller holds the start rectangle and the code for the whole drag.
 */
#include "platform/gui/window/Sizing.h"

#include <algorithm>

namespace gui {

bool IsSizingHit(LRESULT hitTest) {
    return hitTest >= HTLEFT && hitTest <= HTBOTTOMRIGHT;
}

LRESULT SizingHitTest(const RECT& window, POINT screen) {
    if (!window.Contains(screen))
        return HTNOWHERE;
    // Right and bottom are exclusive: in a window from 0 to 100, x 95 to 99 grabs the right edge.
    const bool left = screen.x < window.left + kSizingBorder, right = screen.x >= window.right - kSizingBorder;
    const bool top = screen.y < window.top + kSizingBorder, bottom = screen.y >= window.bottom - kSizingBorder;
    const bool nearLeft = screen.x < window.left + kSizingCorner, nearRight = screen.x >= window.right - kSizingCorner;
    const bool nearTop = screen.y < window.top + kSizingCorner, nearBottom = screen.y >= window.bottom - kSizingCorner;
    if (top)
        return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
    if (bottom)
        return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left)
        return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
    if (right)
        return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
    return HTCLIENT;
}

RECT ResizedRect(const RECT& start, LRESULT hitTest, int dx, int dy) {
    RECT r = start;
    const bool left = hitTest == HTLEFT || hitTest == HTTOPLEFT || hitTest == HTBOTTOMLEFT;
    const bool right = hitTest == HTRIGHT || hitTest == HTTOPRIGHT || hitTest == HTBOTTOMRIGHT;
    const bool top = hitTest == HTTOP || hitTest == HTTOPLEFT || hitTest == HTTOPRIGHT;
    const bool bottom = hitTest == HTBOTTOM || hitTest == HTBOTTOMLEFT || hitTest == HTBOTTOMRIGHT;
    // A window smaller than the minimum to begin with can grow but not shrink.
    const int minWidth = std::min(kMinimumSize.cx, start.Width()), minHeight = std::min(kMinimumSize.cy, start.Height());
    // With left 100, right 300 and dx 150, the edge stops at 140, leaving the minimum width of
    // 160.
    if (left)
        r.left = std::min(start.left + dx, start.right - minWidth);
    if (right)
        r.right = std::max(start.right + dx, start.left + minWidth);
    if (top)
        r.top = std::min(start.top + dy, start.bottom - minHeight);
    if (bottom)
        r.bottom = std::max(start.bottom + dy, start.top + minHeight);
    return r;
}

} // namespace gui
