#include "platform/gui/controls/Button.h"

#include "platform/gui/controls/ControlLook.h"

CButton::CButton() = default;

int CButton::GetCheck() const {
    return static_cast<int>(SendMessage(BM_GETCHECK));
}
void CButton::SetCheck(int check) {
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}
UINT CButton::GetState() const {
    return static_cast<UINT>(SendMessage(BM_GETSTATE));
}

void CButton::Click() {
    const DWORD type = m_style & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX)
        m_check = m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (type == BS_AUTORADIOBUTTON)
        m_check = BST_CHECKED;
    Invalidate();
    NotifyParent(BN_CLICKED);
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case BM_GETCHECK:
        return m_check;
    case BM_SETCHECK:
        m_check = static_cast<int>(wParam);
        Invalidate();
        return 0;
    case BM_GETSTATE:
        return m_check | (m_pushed ? BST_PUSHED : 0);
    case BM_SETSTATE:
        m_pushed = wParam != 0;
        Invalidate();
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled())
            Click();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        m_pushed = true;
        SetCapture();
        // A button that is no tab stop takes no keyboard by a click either (a window's own minimise and close
        // buttons, as a title bar's): the keyboard stays with the control the player left it in.
        if (m_style & WS_TABSTOP)
            SetFocus();
        Invalidate();
        return 0;
    case WM_LBUTTONUP: {
        const bool wasPushed = std::exchange(m_pushed, false);
        if (GetCapture() == this)
            ReleaseCapture();
        RECT client;
        GetClientRect(&client);
        Invalidate();
        if (wasPushed && client.Contains({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            Click();
        return 0;
    }
    // Space presses the button as the left button does and clicks it when released; held down, its repeats
    // click nothing more.
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !m_pushed && GetCapture() == nullptr) {
            m_pushed = true;
            m_keyPressed = true;
            Invalidate();
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && std::exchange(m_keyPressed, false) && std::exchange(m_pushed, false)) {
            Invalidate();
            Click();
        }
        return 0;
    case WM_KILLFOCUS:
        // A press by key ends without a click when the focus goes.
        if (std::exchange(m_keyPressed, false))
            m_pushed = false;
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_MOUSEMOVE:
        if (!m_hover && !IsOwnerDrawn()) {
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = m_hWnd;
            m_hover = ::TrackMouseEvent(&track) != FALSE;
            Invalidate();
        }
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_MOUSELEAVE:
        m_hover = false;
        Invalidate();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        *result = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

void CButton::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    const DWORD type = m_style & BS_TYPEMASK;
    // As on the desktop, the parent is asked for colours first (and may reflect the question to the button).
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(m_hWnd));
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = m_id;
        item.itemState = (m_pushed ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED) |
                         (GetFocus() == this ? ODS_FOCUS : 0);
        item.hwndItem = m_hWnd;
        item.hDC = dc.m_hDC;
        item.rcItem = client;
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_DRAWITEM, m_id, reinterpret_cast<LPARAM>(&item));
        return;
    }
    gui::ControlLook look(dc, *this);
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        look.CheckBox(client, m_check == BST_CHECKED, m_text, GetFocus() == this);
        return;
    }
    gui::ButtonState state;
    state.pushed = m_pushed;
    state.hover = m_hover;
    state.focus = GetFocus() == this;
    state.isDefault = type == BS_DEFPUSHBUTTON;
    look.PushButton(client, state, m_text);
}
