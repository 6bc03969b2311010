#include "platform/gui/controls/ScrollBar.h"

#include "platform/gui/controls/ControlLook.h"

void CScrollBar::SetScrollRange(int minimum, int maximum, BOOL redraw) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minimum;
    info.nMax = maximum;
    CWnd::SetScrollInfo(SB_CTL, &info, redraw);
}

LRESULT CScrollBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        const bool vertical = m_style & SBS_VERT;
        SCROLLINFO info;
        GetScrollInfo(&info);
        const int length = vertical ? m_rect.Height() : m_rect.Width();
        const int span = std::max(1, info.nMax - info.nMin + 1);
        const int thumb = (info.nPos - info.nMin) * length / span;
        const int at = vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
        const WORD code = at < thumb ? SB_PAGEUP : SB_PAGEDOWN;
        if (CWnd* parent = GetParent())
            parent->SendMessage(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(m_hWnd));
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CScrollBar::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    gui::ControlLook look(dc, *this);
    look.Frame(client, 0xFFF0F0F0);
    SCROLLINFO info;
    GetScrollInfo(&info);
    const bool vertical = m_style & SBS_VERT;
    const int length = vertical ? client.Height() : client.Width();
    const int span = std::max(1, info.nMax - info.nMin + 1);
    const int size = std::max(8, info.nPage ? static_cast<int>(info.nPage) * length / span : 16);
    const int start = (info.nPos - info.nMin) * length / span;
    if (auto canvas = dc.Canvas())
        canvas->FillReplace(vertical ? MakeRect(1, start, client.Width() - 2, size) : MakeRect(start, 1, size, client.Height() - 2),
                          0xFFC0C0C0);
}
