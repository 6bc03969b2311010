/*
 * Turns a range, page and position into pixel geometry for a scroll bar, and mouse messages back
 * into scroll requests. Layout stores the area and the figures; arrows, track and thumb are worked
 * out from them at each call, so Layout has to come before hit testing, mouse handling or drawing.
 * Requests leave through the callback given to OnMouse, and the bar doesn't move its own position:
 * the owner does, and lays it out again. CScrollBar is such an owner, refreshing its bar from the
 * window before each use.
 */
#include "platform/gui/controls/ScrollBar.h"

#include "platform/gui/controls/ControlLook.h"

#include <algorithm>

namespace gui {

namespace {

// A track shorter than this shows no thumb at all, so with arrows of 15 pixels a bar needs a
// length of 40 for one.
constexpr int kSmallestThumb = 10;

// How far the position moves over the whole track: positions run from nMin to nMax - nPage + 1, so that the last
// page ends at the end of the range.
int ScrollSpan(const SCROLLINFO& info) {
    // Both ends of the range count: 0 to 99 is 100 positions, and with a page of 10 the span is
    // 90. A page of 0 counts as 1 here, which lets the position reach nMax.
    const int range = info.nMax - info.nMin + 1;
    return std::max(0, range - std::clamp(static_cast<int>(info.nPage), 1, range));
}

} // namespace

void ScrollBarPart::Layout(const RECT& area, const SCROLLINFO& info) {
    m_area = area;
    m_info = info;
    // An inverted range becomes a single position, so the range computed as nMax - nMin + 1
    // doesn't drop below 1 and is fit to divide by. The drag fields are left alone, which lets a
    // drag go on across layouts.
    m_info.nMax = std::max(m_info.nMin, m_info.nMax);
}

int ScrollBarPart::ArrowLength() const {
    // A bar too short for two square arrows gives each half of it.
    return std::min(kScrollBarThickness, Length() / 2);
}

int ScrollBarPart::ThumbLength() const {
    const int track = TrackLength();
    // Also keeps the clamp at the end valid, as its lower bound must not exceed the track.
    if (track < kSmallestThumb)
        return 0;
    const int range = m_info.nMax - m_info.nMin + 1;
    const int page = std::clamp(static_cast<int>(m_info.nPage), 0, range);
    // Without a page there is no proportion to show, so the thumb is as long as an arrow, or as
    // the track if that is shorter.
    if (page == 0)
        return std::min(track, kScrollBarThickness);
    // Widened to 64 bits before multiplying, as track times page can overflow an int. A track of
    // 200 with a page of 10 in a range of 100 gives a thumb of 20.
    return std::clamp(static_cast<int>(static_cast<int64_t>(track) * page / range), kSmallestThumb, track);
}

int ScrollBarPart::ThumbOffset() const {
    const int span = ScrollSpan(m_info);
    // The thumb's leading edge moves only over what the thumb leaves free of the track: 180 pixels
    // for a track of 200 and a thumb of 20. With a span of 90, position 45 then lies at offset 90.
    const int travel = TrackLength() - ThumbLength();
    if (span <= 0 || travel <= 0)
        return 0;
    const int pos = std::clamp(m_info.nPos - m_info.nMin, 0, span);
    return static_cast<int>(static_cast<int64_t>(travel) * pos / span);
}

// The inverse of ThumbOffset. With a travel of 180 and a span of 90, offset 91 gives (91 * 90 +
// 90) / 180 = 46. Offsets beyond the track are clamped, so a pointer dragged past an end asks for
// the first or last position.
int ScrollBarPart::PositionAt(int offset) const {
    const int span = ScrollSpan(m_info);
    const int travel = TrackLength() - ThumbLength();
    if (span <= 0 || travel <= 0)
        return m_info.nMin;
    const int64_t at = std::clamp(offset, 0, travel);
    // Rounded to the nearest position, so that the thumb lands where it was let go.
    return m_info.nMin + static_cast<int>((at * span + travel / 2) / travel);
}

// Takes a start and length along the bar and fills in the other two sides from the area, so
// callers needn't care about the direction.
RECT ScrollBarPart::Span(int from, int length) const {
    return m_vertical ? RECT{m_area.left, from, m_area.right, from + length}
                      : RECT{from, m_area.top, from + length, m_area.bottom};
}

RECT ScrollBarPart::Arrow(bool start) const {
    if (m_area.IsEmpty())
        return RECT{};
    return Span(start ? Start() : Start() + Length() - ArrowLength(), ArrowLength());
}

RECT ScrollBarPart::Thumb() const {
    if (m_area.IsEmpty() || ThumbLength() == 0)
        return RECT{};
    return Span(TrackStart() + ThumbOffset(), ThumbLength());
}

ScrollPart ScrollBarPart::HitTest(POINT point) const {
    if (m_area.IsEmpty() || !m_area.Contains(point))
        return ScrollPart::Nowhere;
    const int at = Along(point);
    // The arrows are tested before the track, so a bar too short for a thumb still scrolls by
    // lines.
    if (at < TrackStart())
        return ScrollPart::LineUp;
    if (at >= TrackStart() + TrackLength())
        return ScrollPart::LineDown;
    // With no thumb to compare with, the halves of the track stand for a page back and a page on.
    if (ThumbLength() == 0)
        return at < TrackStart() + TrackLength() / 2 ? ScrollPart::PageUp : ScrollPart::PageDown;
    const int thumb = TrackStart() + ThumbOffset();
    if (at < thumb)
        return ScrollPart::PageUp;
    return at < thumb + ThumbLength() ? ScrollPart::Thumb : ScrollPart::PageDown;
}

bool ScrollBarPart::OnMouse(CWnd& window, UINT message, LPARAM lParam, const ScrollFunction& scroll) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: // a quick second click on an arrow is one more click
        switch (HitTest(point)) {
        case ScrollPart::Nowhere:
            return false;
        case ScrollPart::LineUp:
            scroll(SB_LINEUP, 0);
            break;
        case ScrollPart::LineDown:
            scroll(SB_LINEDOWN, 0);
            break;
        case ScrollPart::PageUp:
            scroll(SB_PAGEUP, 0);
            break;
        case ScrollPart::PageDown:
            scroll(SB_PAGEDOWN, 0);
            break;
        case ScrollPart::Thumb:
            // The thumb keeps this distance to the pointer during the drag, so it doesn't jump to
            // the pointer at the first move.
            m_grab = Along(point) - (TrackStart() + ThumbOffset());
            // Starting from the present position keeps a move that changes nothing from being
            // reported.
            m_dragPos = m_info.nPos;
            window.SetCapture();
            break;
        }
        return true;
    case WM_MOUSEMOVE:
        if (!m_grab)
            return false;
        // Pointer less grab distance less track start is the thumb's offset in the track. Several
        // pixels can map to one position, and only a change of position is reported.
        if (const int pos = PositionAt(Along(point) - *m_grab - TrackStart()); pos != m_dragPos) {
            m_dragPos = pos;
            scroll(SB_THUMBTRACK, pos);
        }
        return true;
    case WM_LBUTTONUP:
        if (!m_grab)
            return false;
        // Cleared before the capture is released, so that a WM_CAPTURECHANGED caused by the
        // release finds no drag and doesn't report a second SB_ENDSCROLL.
        m_grab.reset();
        if (CWnd::GetCapture() == &window)
            ReleaseCapture();
        scroll(SB_THUMBPOSITION, m_dragPos);
        scroll(SB_ENDSCROLL, 0);
        return true;
    case WM_CAPTURECHANGED:
        // Another window took the mouse: the drag ends where the thumb is.
        if (m_grab) {
            m_grab.reset();
            scroll(SB_ENDSCROLL, 0);
        }
        // Not claimed even when it ended a drag, so the window can still handle the loss of
        // capture itself.
        return false;
    default:
        return false;
    }
}

void ScrollBarPart::Draw(Canvas& canvas, Argb back, Argb ink) const {
    if (m_area.IsEmpty())
        return;
    canvas.FillReplace(m_area, MixColours(back, ink, 12));
    const Argb button = MixColours(back, ink, 28);
    for (const bool start : {true, false}) {
        const RECT arrow = Arrow(start);
        const RECT face{arrow.left + 1, arrow.top + 1, arrow.right - 1, arrow.bottom - 1};
        if (face.IsEmpty())
            continue;
        canvas.FillReplace(face, button);
        // A triangle pointing away from the track: rows (or columns) one pixel longer on each side per step.
        const int size = std::max(1, std::min(face.Width(), face.Height()) / 3);
        // A square arrow of 15 has a face of 13 and a size of 4: its rows are 1, 3, 5 and 7 pixels
        // long, centred on cx.
        const int cx = (face.left + face.right) / 2, cy = (face.top + face.bottom) / 2;
        for (int step = 0; step < size; ++step) {
            const int across = start ? step : size - 1 - step; // the apex points up or left at the start
            if (m_vertical) {
                const int y = cy - size / 2 + step;
                canvas.FillReplace(RECT{cx - across, y, cx + across + 1, y + 1}, ink);
            } else {
                const int x = cx - size / 2 + step;
                canvas.FillReplace(RECT{x, cy - across, x + 1, cy + across + 1}, ink);
            }
        }
    }
    const RECT thumb = Thumb();
    if (!thumb.IsEmpty())
        canvas.FillReplace(m_vertical ? RECT{thumb.left + 2, thumb.top + 1, thumb.right - 2, thumb.bottom - 1}
                                      : RECT{thumb.left + 1, thumb.top + 2, thumb.right - 1, thumb.bottom - 2},
                           MixColours(back, ink, 50));
}

} // namespace gui

void CScrollBar::SetScrollRange(int minimum, int maximum, BOOL redraw) {
    SCROLLINFO info;
    // Marks the range as the only part given; page and position aren't filled in.
    info.fMask = SIF_RANGE;
    info.nMin = minimum;
    info.nMax = maximum;
    CWnd::SetScrollInfo(SB_CTL, &info, redraw);
}

// Style, client area and scroll figures are read anew at each call, while m_bar itself persists
// because it holds the state of a drag.
gui::ScrollBarPart& CScrollBar::LaidOutBar() {
    m_bar.SetVertical(m_style & SBS_VERT);
    RECT client;
    GetClientRect(&client);
    SCROLLINFO info;
    GetScrollInfo(&info);
    m_bar.Layout(client, info);
    return m_bar;
}

LRESULT CScrollBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool vertical = m_style & SBS_VERT;
    const HWND self = m_hWnd;
    const auto tellParent = [this, vertical, self](WORD code, int pos) {
        // The position is set before the parent hears of it. Line and page codes carry position 0
        // and leave the move to the parent.
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
            SetScrollPos(pos);
        if (CWnd* parent = GetParent())
            parent->SendMessage(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                                reinterpret_cast<LPARAM>(self));
    };
    if (LaidOutBar().OnMouse(*this, message, lParam, tellParent))
        return 0;
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CScrollBar::OnDefaultPaint(CDC& dc) {
    const gui::FieldColours colours = gui::ThemeOf(*this).field;
    if (auto canvas = dc.Canvas())
        LaidOutBar().Draw(*canvas, colours.fill, colours.text);
}
