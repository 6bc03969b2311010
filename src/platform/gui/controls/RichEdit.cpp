#include "platform/gui/controls/RichEdit.h"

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
    case EM_SETBKGNDCOLOR: {
        const COLORREF old = m_backColour;
        m_backColour = wParam ? RGB(255, 255, 255) : static_cast<COLORREF>(lParam);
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
        return CEdit::DefWindowProc(message, wParam, lParam);
    }
}

void CRichEditCtrl::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    canvas->FillReplace(client, gui::FromColorref(m_backColour));
    const gui::Font font(m_format.szFaceName, -static_cast<int>(m_format.yHeight / 15), m_format.dwEffects & CFE_BOLD,
                         m_format.dwEffects & CFE_ITALIC, m_format.dwEffects & CFE_UNDERLINE);
    const COLORREF colour = (m_format.dwEffects & CFE_AUTOCOLOR) ? 0 : m_format.crTextColor;
    RECT inner = gui::FieldTextRect(client);
    // A multi-line rich edit with a horizontal scroll bar keeps each line whole (it scrolls sideways instead of
    // wrapping), so its lines are the lines the vertical scrolling counts.
    const UINT lines = (m_style & WS_HSCROLL) ? 0 : DT_WORDBREAK;
    canvas->DrawText(ShownText(), inner, font, gui::FromColorref(colour),
                     DT_NOPREFIX | ((m_style & ES_MULTILINE) ? lines : DT_SINGLELINE));
}
