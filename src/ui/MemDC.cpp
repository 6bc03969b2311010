#include "ui/MemDC.h"

#include "ui/SkinImage.h"

CMemryDC::CMemryDC(CDC* target, const RECT& rect) : m_target(target), m_rect(rect) {
    if (!target)
        return;
    if (target->IsPrinting()) {
        AttachLike(*target);
        return;
    }
    CreateCompatibleDC(target);
    if (m_rect == RECT{})
        target->GetClipBox(&m_rect);
    m_bitmap.Attach(CreateDibSection32(target, m_rect.Width(), m_rect.Height()));
    m_oldBitmap = SelectObject(m_bitmap.m_hObject);
    SetWindowOrg(m_rect.left, m_rect.top);
    m_buffering = true;
}

CMemryDC::~CMemryDC() {
    if (m_buffering && m_hDC) {
        m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                         SRCCOPY);
        SelectObject(m_oldBitmap);
    }
    // Not buffering: the handles were shared with the target; dropping them leaves the target as it was.
    DeleteDC();
}
