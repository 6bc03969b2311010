/*
 * Shows a piece of text or lets its drawing be supplied from outside, and reports clicks if its
 * style asks for them. Painting first asks the parent for colours, then either sends it
 * WM_DRAWITEM or draws the text; a WM_DRAWITEM that comes back through OnChildNotify ends in the
 * virtual DrawItem.
 */
#include "platform/gui/controls/Static.h"

#include "platform/gui/controls/ControlLook.h"

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // SS_NOTIFY lies outside SS_TYPEMASK, so it combines with any alignment or with owner drawing.
    if (message == WM_LBUTTONUP && (m_style & SS_NOTIFY)) {
        NotifyParent(STN_CLICKED);
        return 0;
    }
    if (message == WM_NCHITTEST && !(m_style & SS_NOTIFY))
        return HTTRANSPARENT; // plain statics let clicks reach the window under them
    return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        *result = TRUE;
        // Marks the message as handled, so the base class doesn't see it.
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

void CStatic::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    // The parent (or the control itself, reflected) may set the text colour and answer a background brush.
    HBRUSH brush = nullptr;
    if (CWnd* parent = GetParent())
        brush = reinterpret_cast<HBRUSH>(parent->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                                             reinterpret_cast<LPARAM>(m_hWnd)));
    // Tested after the colour request, so an owner-drawn control sends WM_CTLCOLORSTATIC too.
    if ((m_style & SS_TYPEMASK) == SS_OWNERDRAW) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_STATIC;
        item.CtlID = m_id;
        item.hwndItem = m_hWnd;
        item.hDC = dc.m_hDC;
        item.rcItem = client;
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_DRAWITEM, m_id, reinterpret_cast<LPARAM>(&item));
        return;
    }
    const UINT align = (m_style & SS_TYPEMASK) == SS_CENTER ? DT_CENTER : (m_style & SS_TYPEMASK) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    // Without a brush nothing is filled and the text goes over what is already there.
    if (brush)
        dc.FillRect(client, brush);
    // The text colour is read from the DC only now, because the parent may have set it there while
    // answering WM_CTLCOLORSTATIC.
    gui::ControlLook(dc, *this).Text(m_text, client, align | DT_WORDBREAK, gui::FromColorref(dc.GetTextColor()));
}
