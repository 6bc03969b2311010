/*
 * Handles the messages of a rich edit on top of CEdit: format and colour, scrolling, caret keys,
 * the mouse and painting. The style picks one of three modes: a one-line field, a multi-line view
 * that wraps, or one with WS_HSCROLL that keeps its lines whole and has its own bars. Text, caret
 * and first visible line are shared with the base class, while the sideways scroll and the cached
 * widest line are kept here. Bar visibility, text area and bar layout are worked out anew on each
 * call from those, so a scroll position must be stored before a bar is laid out.
 */
#include "platform/gui/controls/RichEdit.h"

#include "platform/gui/window/CaretPlace.h"
#include "platform/gui/window/Input.h"

#include <algorithm>

namespace {

constexpr int kSidewaysStep = 16; // pixels of one click on an arrow (SB_LINELEFT / SB_LINERIGHT)

// The sideways scroll of a view `width` wide, scrolled to `scroll`, that shows the point `x` of its content: the
// same while it shows, else the point a quarter of the view in from the edge it went past.
int ScrollShowing(int x, int scroll, int width) {
    // The result may lie outside the scroll range, and the callers clamp it. With a view 200 wide
    // scrolled to 100, x = 10 gives -40, which becomes 0.
    if (x < scroll)
        return x - width / 4;
    // With the same view, x = 350 gives 350 - 200 + 50 = 200, so the point then stands 150 pixels
    // into the view, a quarter from its right edge.
    if (x >= scroll + width)
        return x - width + width / 4;
    return scroll;
}

} // namespace

// This and the three methods below go through SendMessage, so a call and a message sent directly
// meet in the same case of DefWindowProc.
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL useSystemColour, COLORREF colour) {
    return static_cast<COLORREF>(
        SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(useSystemColour), static_cast<LPARAM>(colour)));
}
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2& format) {
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)));
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT2& format) const {
    return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)));
}
DWORD CRichEditCtrl::SetEventMask(DWORD mask) {
    return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, mask));
}

// A view that keeps its lines whole gets the mouse, key and scroll messages first. The format
// messages follow for every mode, and what is left goes to CEdit.
LRESULT CRichEditCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
    case EM_REPLACESEL:
    case WM_CHAR:
    case WM_KEYDOWN:
        m_contentWidth = -1;
        break;
    default:
        break;
    }
    if (ScrollsSideways()) {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED: {
            // The bars first: a press there scrolls and a drag of a thumb holds the mouse until its release.
            for (const bool vertical : {true, false}) {
                gui::ScrollBarPart& bar = LaidOutBar(vertical);
                if (bar.OnMouse(*this, message, lParam, [this, vertical](WORD code, int pos) { OnScroll(vertical, code, pos); }))
                    return 0;
            }
            // This message carries no point in lParam, so it must leave before the coordinates are
            // read. It goes on to the base class.
            if (message == WM_CAPTURECHANGED)
                break;
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
                SetFocus();
                m_editing.Press(IndexAt(at));
                Invalidate();
            } else if (message == WM_MOUSEMOVE && m_editing.Dragging((wParam & MK_LBUTTON) != 0)) {
                const size_t before = m_editing.Caret();
                m_editing.MoveCaret(IndexAt(at), true);
                KeepCaretInView();
                if (m_editing.Caret() != before)
                    Apply(gui::EditCommand::Moved);
            } else if (message == WM_LBUTTONUP) {
                m_editing.EndDrag();
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (OnCaretKey(static_cast<UINT>(wParam)))
                return 0;
            break;
        case WM_VSCROLL:
        case WM_HSCROLL:
            OnScroll(message == WM_VSCROLL, LOWORD(wParam), HIWORD(wParam));
            return 0;
        default:
            break;
        }
    }
    switch (message) {
    case EM_SETBKGNDCOLOR: {
        // The old colour is read before the change, and is the theme's colour when none was set. A
        // non-zero wParam drops the own colour, so the control follows its theme again.
        const COLORREF old = BackColour();
        m_backColour = wParam ? std::nullopt : std::optional<COLORREF>(static_cast<COLORREF>(lParam));
        Invalidate();
        return old;
    }
    // Only the fields named in dwMask are merged and the rest keep their values. wParam is not
    // looked at, as the control has one format for its whole text.
    case EM_SETCHARFORMAT: {
        const auto* f = reinterpret_cast<const CHARFORMAT2W*>(lParam);
        if (!f)
            return FALSE;
        if (f->dwMask & CFM_SIZE)
            m_format.yHeight = f->yHeight;
        if (f->dwMask & CFM_COLOR) {
            // The automatic colour belongs to the colour's mask bit: CFM_COLOR with no effects
            // sets the given colour and turns the automatic one off, which would otherwise win
            // when painting.
            m_format.crTextColor = f->crTextColor;
            m_format.dwEffects = (m_format.dwEffects & ~CFE_AUTOCOLOR) | (f->dwEffects & CFE_AUTOCOLOR);
        }
        // At most 31 of the 32 characters are written, so the last one stays the zero it was
        // initialised with and ends a long name.
        if (f->dwMask & CFM_FACE)
            std::wcsncpy(m_format.szFaceName, f->szFaceName, 31);
        // Each of these mask bits has the same value as its effect bit, so one constant serves to
        // test the mask and to change the effect.
        for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE})
            if (f->dwMask & bit)
                m_format.dwEffects = (m_format.dwEffects & ~bit) | (f->dwEffects & bit);
        m_format.dwMask |= f->dwMask;
        // Another face, size or weight changes the width of the text, so the cached width is
        // dropped before the repaint asks for it.
        m_contentWidth = -1;
        Invalidate();
        return TRUE;
    }
    case EM_GETCHARFORMAT:
        if (auto* f = reinterpret_cast<CHARFORMAT2W*>(lParam))
            *f = m_format;
        return m_format.dwMask;
    case EM_SETEVENTMASK:
        return static_cast<LRESULT>(std::exchange(m_eventMask, static_cast<DWORD>(lParam)));
    case EM_GETEVENTMASK:
        return m_eventMask;
    default:
        break;
    }
    return CEdit::DefWindowProc(message, wParam, lParam);
}

gui::Font CRichEditCtrl::TextFont() const {
    // The height is kept in twips, 15 to a pixel: the default 180 gives 12 pixels, passed as -12.
    // A remainder is dropped, so 190 gives 12 as well.
    return gui::Font(m_format.szFaceName, -static_cast<int>(m_format.yHeight / 15), m_format.dwEffects & CFE_BOLD,
                     m_format.dwEffects & CFE_ITALIC, m_format.dwEffects & CFE_UNDERLINE);
}

// At least 1, since the view's height and mouse positions are divided by it.
int CRichEditCtrl::LineHeight() const {
    return std::max(1, static_cast<int>(TextFont().LineHeight()));
}

// Must agree with the size of LineStarts: both count '\n', an empty text is one line, and a text
// ending in '\n' has an empty last line.
int CRichEditCtrl::LineCount() const {
    return static_cast<int>(std::count(m_text.begin(), m_text.end(), L'\n')) + 1;
}

// The result starts with 0 and ascends, which LineOf needs for its binary search. "ab\r\ncd" gives
// 0 and 4.
std::vector<size_t> CRichEditCtrl::LineStarts() const {
    std::vector<size_t> starts{0};
    for (size_t at = m_text.find(L'\n'); at != std::wstring::npos; at = m_text.find(L'\n', at + 1))
        starts.push_back(at + 1);
    return starts;
}

namespace {

// The end of line `line` (before its "\r\n" or "\n"; the text's end for the last line).
size_t LineEnd(const std::wstring& text, const std::vector<size_t>& starts, size_t line) {
    if (line + 1 >= starts.size())
        return text.size();
    // For "ab\r\ncd" the first line's '\n' is at 3 and the '\r' before it at 2, so the end is 2.
    // The check against the start keeps an empty line from looking at a character before it.
    size_t end = starts[line + 1] - 1;
    if (end > starts[line] && text[end - 1] == L'\r')
        --end;
    return end;
}

size_t LineOf(const std::vector<size_t>& starts, size_t index) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
}

} // namespace

// A negative cache means not measured; 0 is a real result, that of a text with only empty lines.
// Measuring walks every line, and as Bars asks for the width on each layout, the cache saves that
// walk. The one-pixel bitmap is there only to have a canvas to measure with.
int CRichEditCtrl::ContentWidth() {
    if (m_contentWidth >= 0)
        return m_contentWidth;
    gui::Bitmap probe(1, 1);
    const gui::Canvas measure(probe);
    const gui::Font font = TextFont();
    m_contentWidth = 0;
    const std::vector<size_t> starts = LineStarts();
    for (size_t line = 0; line < starts.size(); ++line) {
        const std::wstring_view text(m_text.data() + starts[line], LineEnd(m_text, starts, line) - starts[line]);
        if (!text.empty())
            m_contentWidth = std::max<int>(m_contentWidth, measure.TextExtent(text, font).cx);
    }
    return m_contentWidth;
}

// Takes the bare field rectangle rather than TextArea, ViewWidth or ViewLines: those call this
// method and would recurse without end.
CRichEditCtrl::ShownBars CRichEditCtrl::Bars() {
    ShownBars bars;
    if (!ScrollsSideways())
        return bars;
    RECT client;
    GetClientRect(&client);
    const RECT inner = gui::FieldTextRect(client);
    const int content = ContentWidth(), lines = LineCount();
    const auto fitsLines = [&](bool horizontal) {
        const int height = inner.Height() - (horizontal ? gui::kScrollBarThickness : 0);
        return lines <= std::max(1, height / LineHeight());
    };
    const bool canScrollDown = (m_style & WS_VSCROLL) != 0;
    // The vertical bar is decided first, as if there were no horizontal one, and then narrows the
    // width that the widest line must fit.
    bars.vertical = canScrollDown && !fitsLines(false);
    bars.horizontal = content > inner.Width() - (bars.vertical ? gui::kScrollBarThickness : 0);
    if (bars.horizontal && !bars.vertical && canScrollDown && !fitsLines(true)) {
        bars.vertical = true;
        bars.horizontal = content > inner.Width() - gui::kScrollBarThickness;
    }
    return bars;
}

RECT CRichEditCtrl::TextArea() {
    RECT client;
    GetClientRect(&client);
    RECT inner = gui::FieldTextRect(client);
    const ShownBars bars = Bars();
    // The bar stands against the frame and so covers part of the padding. The text gives up only
    // what the bar takes beyond that, hence the smaller of the two edges.
    if (bars.vertical)
        inner.right = std::min(inner.right, client.right - 1 - gui::kScrollBarThickness);
    if (bars.horizontal)
        inner.bottom = std::min(inner.bottom, client.bottom - 1 - gui::kScrollBarThickness);
    return inner;
}

int CRichEditCtrl::ViewWidth() {
    // A window smaller than its padding and bars would give a negative width, which the scroll
    // range and the bar's page can not use.
    return std::max(0, TextArea().Width());
}

// Counts whole lines only, so a line cut by the bottom edge is not held to be shown. It is at
// least 1, so that paging and scrolling still work in a very low view.
int CRichEditCtrl::ViewLines() {
    return std::max(1, TextArea().Height() / LineHeight());
}

// Lays the bar out from the current text, size and scroll at each call, so callers fetch it when
// they need it and after they have stored a new position.
gui::ScrollBarPart& CRichEditCtrl::LaidOutBar(bool vertical) {
    RECT client;
    GetClientRect(&client);
    const ShownBars bars = Bars();
    SCROLLINFO info;
    RECT area{};
    // The bars sit inside the one-pixel frame; where both show, the corner between them stays empty.
    if (vertical) {
        // The range includes its maximum, so 40 lines give 39. With a page of 10 the last position
        // is 39 - 10 + 1 = 30, the same limit that ScrollToLine clamps to.
        info.nMax = LineCount() - 1;
        info.nPage = static_cast<UINT>(ViewLines());
        info.nPos = GetFirstVisibleLine();
        if (bars.vertical)
            area = RECT{client.right - 1 - gui::kScrollBarThickness, client.top + 1, client.right - 1,
                        client.bottom - 1 - (bars.horizontal ? gui::kScrollBarThickness : 0)};
    } else {
        info.nMax = std::max(0, ContentWidth() - 1);
        info.nPage = static_cast<UINT>(ViewWidth());
        info.nPos = m_scrollX;
        if (bars.horizontal)
            area = RECT{client.left + 1, client.bottom - 1 - gui::kScrollBarThickness,
                        client.right - 1 - (bars.vertical ? gui::kScrollBarThickness : 0), client.bottom - 1};
    }
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    gui::ScrollBarPart& bar = vertical ? m_verticalBar : m_horizontalBar;
    bar.Layout(area, info);
    return bar;
}

void CRichEditCtrl::ScrollSideways(int pos) {
    const int room = std::max(0, ContentWidth() - ViewWidth());
    // Stored before the bar is laid out, because LaidOutBar reads it as the thumb's position. A
    // content narrower than the view leaves no room and puts the scroll back to 0.
    m_scrollX = std::clamp(pos, 0, room);
    // The window's scroll state follows, for those who ask it (GetScrollPos).
    const SCROLLINFO& bar = LaidOutBar(false).Info();
    SetScrollInfo(SB_HORZ, &bar, FALSE);
    Invalidate();
}

void CRichEditCtrl::ScrollToLine(int line) {
    // The last page ends with the last line.
    const int target = std::clamp(line, 0, std::max(0, LineCount() - ViewLines()));
    CEdit::DefWindowProc(EM_LINESCROLL, 0, target - GetFirstVisibleLine());
    const SCROLLINFO& bar = LaidOutBar(true).Info();
    SetScrollInfo(SB_VERT, &bar, FALSE);
}

// Serves both the bars' own mouse handling and the scroll messages. Targets may run past either
// end, since the two scroll methods clamp them. Codes that name no movement leave the view as it
// is.
void CRichEditCtrl::OnScroll(bool vertical, WORD code, int pos) {
    const int at = vertical ? GetFirstVisibleLine() : m_scrollX;
    const int step = vertical ? 1 : kSidewaysStep;
    // A page keeps a little of the old view in sight: one line down (10 lines shown move by 9), or
    // one arrow step sideways (a width of 200 moves by 184).
    const int page = vertical ? std::max(1, ViewLines() - 1) : std::max(kSidewaysStep, ViewWidth() - kSidewaysStep);
    const int end = vertical ? LineCount() : ContentWidth();
    int target = at;
    switch (code) {
    case SB_LINEUP: // SB_LINELEFT
        target = at - step;
        break;
    case SB_LINEDOWN: // SB_LINERIGHT
        target = at + step;
        break;
    case SB_PAGEUP: // SB_PAGELEFT
        target = at - page;
        break;
    case SB_PAGEDOWN: // SB_PAGERIGHT
        target = at + page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        target = pos;
        break;
    case SB_TOP: // SB_LEFT
        target = 0;
        break;
    case SB_BOTTOM: // SB_RIGHT
        target = end;
        break;
    default:
        return;
    }
    if (vertical)
        ScrollToLine(target);
    else
        ScrollSideways(target);
}

// Works out the new index first and then moves the caret in one place at the end, so every key
// treats Shift, scrolling and reporting alike.
bool CRichEditCtrl::OnCaretKey(UINT key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    const std::vector<size_t> starts = LineStarts();
    const size_t caret = std::min(m_editing.Caret(), m_text.size());
    const size_t line = LineOf(starts, caret);
    const size_t column = caret - starts[line];
    const auto toLine = [&](int target) {
        const size_t to = static_cast<size_t>(std::clamp(target, 0, static_cast<int>(starts.size()) - 1));
        return std::min(starts[to] + column, LineEnd(m_text, starts, to));
    };
    const int page = std::max(1, ViewLines() - 1);
    size_t index = caret;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        index = toLine(static_cast<int>(line) + (key == VK_UP ? -1 : 1));
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        // The view moves a page and the caret with it.
        const int by = key == VK_PRIOR ? -page : page;
        // Scrolling first moves the view by the same page as the caret, which thus keeps its row.
        // Left to KeepCaretInView alone, the view would move only as far as needed to show the
        // caret.
        ScrollToLine(GetFirstVisibleLine() + by);
        index = toLine(static_cast<int>(line) + by);
        break;
    }
    case VK_HOME:
        index = ctrl ? 0 : starts[line];
        break;
    case VK_END:
        index = ctrl ? m_text.size() : LineEnd(m_text, starts, line);
        break;
    case VK_LEFT:
    case VK_RIGHT: {
        // Without Shift, an arrow with a selection goes to that side of the selection and takes no
        // further step.
        if (m_editing.HasSelection() && !shift) {
            index = key == VK_LEFT ? m_editing.SelStart() : m_editing.SelEnd();
            break;
        }
        // A line end ("\r\n") is one step.
        if (key == VK_LEFT && caret > 0)
            index = caret >= 2 && m_text.compare(caret - 2, 2, L"\r\n") == 0 ? caret - 2 : caret - 1;
        else if (key == VK_RIGHT && caret < m_text.size())
            index = m_text.compare(caret, 2, L"\r\n") == 0 ? caret + 2 : caret + 1;
        break;
    }
    default:
        return false;
    }
    // The order matters: KeepCaretInView reads the caret that MoveCaret has just set, and the move
    // is reported once the view has followed.
    m_editing.MoveCaret(index, shift);
    KeepCaretInView();
    Apply(gui::EditCommand::Moved);
    return true;
}

// The distance is from the start of the line's content, with the sideways scroll not taken off, as
// ScrollShowing expects it.
int CRichEditCtrl::XOf(const std::vector<size_t>& starts, size_t index) {
    const size_t line = LineOf(starts, index);
    return gui::TextExtent(std::wstring_view(m_text.data() + starts[line], index - starts[line]), TextFont()).cx;
}

void CRichEditCtrl::KeepCaretInView() {
    const std::vector<size_t> starts = LineStarts();
    const size_t caret = std::min(m_editing.Caret(), m_text.size());
    const int line = static_cast<int>(LineOf(starts, caret));
    const int first = GetFirstVisibleLine(), shown = ViewLines();
    if (line < first)
        ScrollToLine(line);
    else if (line >= first + shown)
        ScrollToLine(line - shown + 1);
    const int target = ScrollShowing(XOf(starts, caret), m_scrollX, ViewWidth());
    if (target != m_scrollX)
        ScrollSideways(target);
}

size_t CRichEditCtrl::IndexAt(POINT client) {
    return PlaceAt(client, false);
}

size_t CRichEditCtrl::CharacterAt(POINT client) {
    return PlaceAt(client, true);
}

size_t CRichEditCtrl::PlaceAt(POINT client, bool character) {
    // A wrapping view has no line layout here to search, so the caret stays where it is.
    if (!OneLine() && !ScrollsSideways())
        return m_editing.Caret();
    const RECT area = TextArea();
    // A one-line field's line is its shown text; a view's is the one under the point.
    size_t start = 0;
    std::wstring text;
    if (OneLine()) {
        text = ShownText();
    } else {
        const std::vector<size_t> starts = LineStarts();
        const int row = (std::max(client.y, area.top) - area.top) / LineHeight();
        const size_t line =
            static_cast<size_t>(std::clamp(GetFirstVisibleLine() + row, 0, static_cast<int>(starts.size()) - 1));
        start = starts[line];
        text = m_text.substr(start, LineEnd(m_text, starts, line) - start);
    }
    const gui::Font font = TextFont();
    // Given the same font, area and scroll as the painting uses, so that the point meets the
    // characters where they are seen. Its answer counts within the line, and the line's start is
    // added to it.
    const gui::EditLine drawn(text, font, area, DT_LEFT, m_scrollX);
    return start + (character ? drawn.CharacterAt(client.x) : drawn.IndexAt(client.x));
}

void CRichEditCtrl::PaintLines(gui::Canvas& canvas, const RECT& area, gui::Argb ink) {
    const gui::Font font = TextFont();
    const gui::ControlTheme& theme = gui::ThemeOf(*this);
    const bool focused = GetFocus() == this;
    const size_t selStart = m_editing.SelStart(), selEnd = m_editing.SelEnd(), caret = m_editing.Caret();
    const std::vector<size_t> starts = LineStarts();
    const int height = LineHeight();
    const int first = GetFirstVisibleLine();
    for (size_t line = static_cast<size_t>(std::max(0, first)); line < starts.size(); ++line) {
        // Rows are placed relative to the first visible line. A last row that is only partly in
        // view is still drawn, and the caller's clip cuts it.
        const int top = area.top + (static_cast<int>(line) - first) * height;
        if (top >= area.bottom)
            break;
        const size_t begin = starts[line], end = LineEnd(m_text, starts, line);
        const std::wstring_view text(m_text.data() + begin, end - begin);
        const int left = area.left - m_scrollX;
        RECT row{left, top, left + ContentWidth() + 1, top + height};
        if (!text.empty())
            canvas.DrawText(text, row, font, ink, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
        if (!focused)
            continue;
        // The selected part of the line drawn again over the selection colour; a selected line end as a space.
        const size_t from = std::max(selStart, begin), to = std::min(selEnd, end);
        // True when the selection runs over this line's break. In "ab\r\ncd" with 1 to 5 selected,
        // the first line ends at 2 and gets its "b" and a tail, while the second ends at 6 and
        // gets only its "c". An empty line inside a selection shows by its tail alone.
        const bool endSelected = selStart <= end && selEnd > end;
        if (from < to || endSelected) {
            const int x0 = left + canvas.TextExtent(text.substr(0, from - begin), font).cx;
            const int x1 = left + canvas.TextExtent(text.substr(0, std::max(from, to) - begin), font).cx;
            const int tail = endSelected ? height / 3 : 0;
            // The fill covers the text drawn before, so the selected part has to be drawn again
            // after it.
            canvas.FillReplace(RECT{x0, top, x1 + tail, top + height}, theme.selectionFill);
            RECT selected{x0, top, x1 + 1, top + height};
            if (from < to)
                canvas.DrawText(text.substr(from - begin, to - from), selected, font, theme.selectionText,
                                DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
        }
        // Drawn after the selection so that the fill does not hide it. A place at the end of the
        // line counts as on this line.
        if (caret >= begin && caret <= end) {
            const int x = left + canvas.TextExtent(text.substr(0, caret - begin), font).cx;
            canvas.FillReplace(RECT{x, top, x + 1, top + height}, ink);
            gui::ShowCaretAt(*this, RECT{x, top, x + 1, top + height});
        }
    }
}

void CRichEditCtrl::PaintOneLine(CDC& dc, gui::Canvas& canvas, const RECT& area, gui::Argb ink) {
    const gui::Font font = TextFont();
    const std::wstring shown = ShownText();
    // The line stands at the top of the text area, as high as the font.
    const RECT line{area.left, area.top, area.right, area.top + LineHeight()};
    // No bar scrolls the line: the view follows the caret, with a pixel after the text for it.
    const int width = std::max(0, static_cast<int>(area.Width()));
    // Measured on a line laid out without the scroll and taken from the area's left edge, which
    // gives the place in the content that ScrollShowing needs.
    const int caretX = gui::EditLine(shown, font, line, DT_LEFT).XOf(m_editing.Caret()) - area.left;
    // A text 300 wide in a view of 200 may scroll by 300 + 1 - 200 = 101, which puts a caret at
    // its end on the view's last pixel. A text that fits gives 0 and stays at the left.
    const int room = std::max(0, static_cast<int>(gui::TextExtent(shown, font).cx) + 1 - width);
    // Painting sets the scroll of a one-line field, and PlaceAt then reads it, so a click is
    // matched to the line as last painted.
    m_scrollX = std::clamp(ScrollShowing(caretX, m_scrollX, width), 0, room);
    // The scrolled text starts left of the area, and the clip keeps it out of the padding there.
    canvas.IntersectClip(area);
    RECT text{line.left - m_scrollX, line.top, line.right, area.bottom};
    canvas.DrawText(shown, text, font, ink, DT_NOPREFIX | DT_SINGLELINE);
    if (GetFocus() != this || !IsWindowEnabled())
        return;
    // The caret in the text's own colour: the field's background is the owner's, not the theme's.
    gui::ControlTheme theme = gui::ThemeOf(*this);
    theme.caret = ink;
    const gui::EditLine drawn(shown, font, line, DT_LEFT, m_scrollX);
    gui::ShowCaretAt(*this, drawn.DrawSelectionAndCaret(dc, theme, m_editing.SelStart(), m_editing.SelEnd(),
                                                        m_editing.Caret()));
}

// Fills the whole client area first, then paints the text in the way of the control's mode. Only a
// view that keeps its lines whole goes on to the end and draws bars.
void CRichEditCtrl::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    const gui::Argb back = gui::FromColorref(BackColour());
    canvas->FillReplace(client, back);
    // The automatic text colour is the theme's field text, as the background is its field fill.
    const COLORREF colour = (m_format.dwEffects & CFE_AUTOCOLOR) ? gui::ToColorref(gui::ThemeOf(*this).field.text)
                                                                 : m_format.crTextColor;
    const gui::Argb ink = gui::FromColorref(colour);
    if (OneLine()) {
        PaintOneLine(dc, *canvas, TextArea(), ink);
        return;
    }
    if (!ScrollsSideways()) {
        RECT inner = gui::FieldTextRect(client);
        canvas->DrawText(ShownText(), inner, TextFont(), ink, DT_NOPREFIX | DT_WORDBREAK);
        return;
    }
    // Each line stays whole: the lines are drawn from the scrolled column on, cut at the view's edges.
    const RECT area = TextArea();
    // The text, the font or the window may have changed since the last scroll, so the position is
    // brought back into range before the lines and the bars use it.
    m_scrollX = std::clamp(m_scrollX, 0, std::max(0, ContentWidth() - ViewWidth()));
    // The text's clip leaves out the strips where the bars stand, so the earlier clip is put back
    // before they are drawn.
    const RECT oldClip = canvas->ClipBox();
    canvas->IntersectClip(area);
    PaintLines(*canvas, area, ink);
    canvas->ResetClip();
    canvas->IntersectClip(oldClip);
    for (const bool vertical : {true, false})
        LaidOutBar(vertical).Draw(*canvas, back, ink);
}
