#include "platform/gui/controls/ToolTip.h"

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    return CreateEx(WS_EX_TOPMOST, L"tooltips_class32", L"", WS_POPUP | style, RECT{}, parent, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, const std::wstring& text, const RECT* rect, UINT_PTR id) {
    if (!window || !window->m_hWnd)
        return FALSE;
    DelTool(window, id);
    m_tools.push_back(Tool{window->m_hWnd, id, rect ? std::optional<RECT>(*rect) : std::nullopt, text});
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR id) {
    std::erase_if(m_tools, [&](const Tool& t) { return window && t.window == window->m_hWnd && t.id == id; });
}

void CToolTipCtrl::UpdateTipText(const std::wstring& text, CWnd* window, UINT_PTR id) {
    for (Tool& t : m_tools)
        if (window && t.window == window->m_hWnd && t.id == id) {
            if (m_shown == t.text)
                m_shown = text;
            t.text = text;
        }
}

void CToolTipCtrl::Activate(BOOL active) {
    m_active = active != FALSE;
    if (!m_active)
        m_shown.clear();
}

int CToolTipCtrl::SetMaxTipWidth(int width) {
    return std::exchange(m_maxWidth, width);
}

void CToolTipCtrl::RelayEvent(const MSG* msg) {
    if (!msg || !m_active)
        return;
    if (msg->message == WM_LBUTTONDOWN || msg->message == WM_MOUSELEAVE) {
        m_shown.clear();
        return;
    }
    if (msg->message != WM_MOUSEMOVE)
        return;
    const POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    m_shown.clear();
    for (const Tool& t : m_tools) {
        RECT area{};
        if (t.rect)
            area = *t.rect;
        else
            ::GetClientRect(t.window, &area);
        if (t.window == msg->hwnd && area.Contains(p)) {
            m_shown = t.text;
            return;
        }
    }
}
