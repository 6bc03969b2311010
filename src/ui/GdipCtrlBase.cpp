/*
 * Stores a control's skin id and passes size and position on to its window, doing nothing to the
 * screen until a window is attached.
 */
#include "ui/GdipCtrlBase.h"

void CGdipCtrlBase::SetUIID(const std::string& uiid) {
    if (&uiid != &m_UIID)
        m_UIID = uiid;
}

void CGdipCtrlBase::ApplySize() {
    if (m_hCtrlWnd)
        ::SetWindowPos(m_hCtrlWnd, HWND_TOP, 0, 0, m_Width, m_Height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOOWNERZORDER);
}

void CGdipCtrlBase::MoveWindowTo(int x, int y) {
    if (m_hCtrlWnd)
        ::SetWindowPos(m_hCtrlWnd, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOOWNERZORDER);
}
