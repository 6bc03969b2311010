#pragma once
// Scroll bars. ScrollBarPart is one bar drawn inside a window (a tree's or a multi-line view's own bar, and the
// scroll bar control): an arrow at each end, the track between them and a thumb on the track as long as the page
// is of the range. A press on an arrow scrolls a line, on the track a page towards the press; the thumb is
// dragged with the window's mouse capture. What the player asks is reported with the WM_VSCROLL / WM_HSCROLL
// codes, so the owner scrolls as it does for those messages.
//
// CScrollBar is the scroll bar control model (SB_CTL): its range, page and position; it reports to its parent
// with WM_VSCROLL / WM_HSCROLL and its own handle.
#include "platform/gui/window/Wnd.h"

#include <functional>
#include <optional>

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;

namespace gui {

// How thick a bar is: the width of a vertical one, the height of a horizontal one.
constexpr int kScrollBarThickness = 15;

enum class ScrollPart { Nowhere, LineUp, PageUp, Thumb, PageDown, LineDown };

class ScrollBarPart {
public:
    // Asked of the owner for each scroll: the code, and for SB_THUMBTRACK / SB_THUMBPOSITION the position.
    using ScrollFunction = std::function<void(WORD code, int pos)>;

    explicit ScrollBarPart(bool vertical) : m_vertical(vertical) {}
    void SetVertical(bool vertical) { m_vertical = vertical; }

    // Lays the bar out over `area` (window client coordinates) for the range nMin..nMax, the page nPage and the
    // position nPos of `info`. An empty area hides the bar: nothing is hit or drawn.
    void Layout(const RECT& area, const SCROLLINFO& info);
    const RECT& Area() const { return m_area; }
    const SCROLLINFO& Info() const { return m_info; }
    // The arrow at the start (up or left) or at the end; the thumb (empty when the bar is too short for one).
    RECT Arrow(bool start) const;
    RECT Thumb() const;
    ScrollPart HitTest(POINT point) const;
    // The position a drag asks for when the thumb's leading edge is `offset` pixels into the track.
    int PositionAt(int offset) const;

    // A mouse message of the window that shows the bar (client coordinates in lParam). A press (single or
    // double) on the bar reports the line or page it asks for, or takes the capture and starts a thumb drag; while
    // it lasts, moves report SB_THUMBTRACK and the release SB_THUMBPOSITION and SB_ENDSCROLL, then gives the
    // capture back; losing the capture ends the drag. True when the bar took the message.
    bool OnMouse(CWnd& window, UINT message, LPARAM lParam, const ScrollFunction& scroll);
    bool Dragging() const { return m_grab.has_value(); }

    // Draws the bar in the colours of what it sits on: the track a shade of `back` towards `ink`, the arrows'
    // buttons and the thumb deeper shades, the arrows' triangles in `ink`.
    void Draw(Canvas& canvas, Argb back, Argb ink) const;

private:
    int Along(POINT point) const { return m_vertical ? point.y : point.x; }
    int Start() const { return m_vertical ? m_area.top : m_area.left; }
    int Length() const { return m_vertical ? m_area.Height() : m_area.Width(); }
    int ArrowLength() const;
    // The track between the arrows along the bar: its start and length; the thumb's offset into it and length.
    int TrackStart() const { return Start() + ArrowLength(); }
    int TrackLength() const { return std::max(0, Length() - 2 * ArrowLength()); }
    int ThumbLength() const;
    int ThumbOffset() const;
    RECT Span(int from, int length) const;

    bool m_vertical;
    RECT m_area{};
    SCROLLINFO m_info;
    std::optional<int> m_grab; // while the thumb is dragged: the pointer's distance from the thumb's leading edge
    int m_dragPos = 0;         // the last position the drag asked for
};

} // namespace gui

class CScrollBar : public CWnd {
public:
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return CWnd::SetScrollPos(SB_CTL, pos, redraw); }
    int GetScrollPos() const { return CWnd::GetScrollPos(SB_CTL); }
    BOOL SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE) {
        CWnd::SetScrollInfo(SB_CTL, info, redraw);
        return TRUE;
    }
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const { return CWnd::GetScrollInfo(SB_CTL, info, mask); }
    void SetScrollRange(int minimum, int maximum, BOOL redraw = TRUE);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;

private:
    gui::ScrollBarPart& LaidOutBar();
    gui::ScrollBarPart m_bar{false};
};
