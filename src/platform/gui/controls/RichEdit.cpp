#include "platform/gui/controls/RichEdit.h"

#include "platform/gui/controls/ScrollBar.h"

#include <algorithm>

namespace {

constexpr int kBarHeight = 12;
constexpr int kSmallestThumb = 16;
constexpr int kLineStep = 16; // pixels of one click on an arrow (SB_LINELEFT / SB_LINERIGHT)

} // namespace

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
    switch (message) {
    case EM_SETBKGNDCOLOR: {
        const COLORREF old = BackColour();
        m_backColour = wParam ? std::nullopt : std::optional<COLORREF>(static_cast<COLORREF>(lParam));
        Invalidate();
        return old;
    }
    case EM_SETCHARFORMAT: {
        const auto* f = reinterpret_cast<const CHARFORMAT2W*>(lParam);
        if (!f)
            return FALSE;
        if (f->dwMask & CFM_SIZE)
            m_format.yHeight = f->yHeight;
        if (f->dwMask & CFM_COLOR) {
            m_format.crTextColor = f->crTextColor;
            m_format.dwEffects = (m_format.dwEffects & ~CFE_AUTOCOLOR) | (f->dwEffects & CFE_AUTOCOLOR);
        }
        if (f->dwMask & CFM_FACE)
            std::wcsncpy(m_format.szFaceName, f->szFaceName, 31);
        for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE})
            if (f->dwMask & bit)
                m_format.dwEffects = (m_format.dwEffects & ~bit) | (f->dwEffects & bit);
        m_format.dwMask |= f->dwMask;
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
    case WM_HSCROLL:
        if (ScrollsSideways())
            OnHorizontalScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: { // a quick second press on the bar pages again; on the text it is the edit's
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT bar = HorizontalBar();
        if (bar.IsEmpty() || !bar.Contains(at))
            break;
        const RECT thumb = HorizontalThumb();
        if (thumb.Contains(at)) {
            m_thumbGrab = at.x - thumb.left;
            SetCapture();
        } else {
            OnHorizontalScroll(at.x < thumb.left ? SB_PAGEUP : SB_PAGEDOWN, 0);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_thumbGrab) {
            const RECT bar = HorizontalBar();
            const int travel = bar.Width() - HorizontalThumb().Width();
            const int left = GET_X_LPARAM(lParam) - *m_thumbGrab - bar.left;
            const int room = std::max(0, ContentWidth() - ViewWidth());
            if (travel > 0)
                ScrollSideways(left * room / travel);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (m_thumbGrab) {
            m_thumbGrab.reset();
            if (GetCapture() == this)
                ReleaseCapture();
            return 0;
        }
        break;
    default:
        break;
    }
    return CEdit::DefWindowProc(message, wParam, lParam);
}

gui::Font CRichEditCtrl::TextFont() const {
    return gui::Font(m_format.szFaceName, -static_cast<int>(m_format.yHeight / 15), m_format.dwEffects & CFE_BOLD,
                     m_format.dwEffects & CFE_ITALIC, m_format.dwEffects & CFE_UNDERLINE);
}

int CRichEditCtrl::ContentWidth() {
    if (m_contentWidth >= 0)
        return m_contentWidth;
    gui::Bitmap probe(1, 1);
    const gui::Canvas measure(probe);
    const gui::Font font = TextFont();
    m_contentWidth = 0;
    for (size_t start = 0; start <= m_text.size();) {
        size_t end = m_text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = m_text.size();
        std::wstring_view line(m_text.data() + start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.remove_suffix(1);
        if (!line.empty())
            m_contentWidth = std::max<int>(m_contentWidth, measure.TextExtent(line, font).cx);
        start = end + 1;
    }
    return m_contentWidth;
}

int CRichEditCtrl::ViewWidth() const {
    RECT client;
    GetClientRect(&client);
    return std::max(0, gui::FieldTextRect(client).Width());
}

RECT CRichEditCtrl::HorizontalBar() {
    if (!ScrollsSideways() || ContentWidth() <= ViewWidth())
        return RECT{};
    RECT client;
    GetClientRect(&client);
    return RECT{client.left + 1, client.bottom - 1 - kBarHeight, client.right - 1, client.bottom - 1};
}

RECT CRichEditCtrl::HorizontalThumb() {
    const RECT bar = HorizontalBar();
    if (bar.IsEmpty())
        return RECT{};
    const int content = ContentWidth();
    const int width = std::clamp(bar.Width() * ViewWidth() / std::max(1, content), kSmallestThumb, bar.Width());
    const int room = std::max(1, content - ViewWidth());
    const int left = bar.left + (bar.Width() - width) * m_scrollX / room;
    return RECT{left, bar.top + 2, left + width, bar.bottom - 2};
}

void CRichEditCtrl::ScrollSideways(int pos) {
    const int room = std::max(0, ContentWidth() - ViewWidth());
    m_scrollX = std::clamp(pos, 0, room);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, ContentWidth() - 1);
    info.nPage = static_cast<UINT>(ViewWidth());
    info.nPos = m_scrollX;
    SetScrollInfo(SB_HORZ, &info, FALSE);
    Invalidate();
}

void CRichEditCtrl::OnHorizontalScroll(WORD code, int thumbPos) {
    const int page = std::max(kLineStep, ViewWidth() - kLineStep);
    switch (code) {
    case SB_LINEUP: // SB_LINELEFT
        ScrollSideways(m_scrollX - kLineStep);
        break;
    case SB_LINEDOWN: // SB_LINERIGHT
        ScrollSideways(m_scrollX + kLineStep);
        break;
    case SB_PAGEUP: // SB_PAGELEFT
        ScrollSideways(m_scrollX - page);
        break;
    case SB_PAGEDOWN: // SB_PAGERIGHT
        ScrollSideways(m_scrollX + page);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        ScrollSideways(thumbPos);
        break;
    case SB_TOP: // SB_LEFT
        ScrollSideways(0);
        break;
    case SB_BOTTOM: // SB_RIGHT
        ScrollSideways(ContentWidth());
        break;
    default:
        break;
    }
}

void CRichEditCtrl::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    const gui::Argb back = gui::FromColorref(BackColour());
    canvas->FillReplace(client, back);
    const gui::Font font = TextFont();
    // The automatic text colour is the theme's field text, as the background is its field fill.
    const COLORREF colour = (m_format.dwEffects & CFE_AUTOCOLOR) ? gui::ToColorref(gui::ThemeOf(*this).field.text)
                                                                 : m_format.crTextColor;
    RECT inner = gui::FieldTextRect(client);
    if (!ScrollsSideways()) {
        const UINT lines = (m_style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
        canvas->DrawText(ShownText(), inner, font, gui::FromColorref(colour), DT_NOPREFIX | lines);
        return;
    }
    // Each line stays whole: the text is drawn from the scrolled column on, cut at the view's edges.
    const RECT bar = HorizontalBar();
    m_scrollX = std::clamp(m_scrollX, 0, std::max(0, ContentWidth() - ViewWidth()));
    if (!bar.IsEmpty())
        inner.bottom = std::min(inner.bottom, bar.top);
    const RECT oldClip = canvas->ClipBox();
    canvas->IntersectClip(inner);
    RECT shifted{inner.left - m_scrollX, inner.top, inner.left - m_scrollX + ContentWidth() + 1, inner.bottom};
    canvas->DrawText(ShownText(), shifted, font, gui::FromColorref(colour), DT_NOPREFIX | DT_NOCLIP);
    canvas->ResetClip();
    canvas->IntersectClip(oldClip);
    if (bar.IsEmpty())
        return;
    const gui::Argb ink = gui::FromColorref(colour);
    canvas->FillReplace(bar, gui::MixColours(back, ink, 8));
    canvas->FillReplace(HorizontalThumb(), gui::MixColours(back, ink, 35));
}
