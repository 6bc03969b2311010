/*
 * Supplies the pixels behind a child control, either from a skin image or from the parent's own
 * surface. Both ways turn the control's window rectangle into the parent's client coordinates to
 * find the place to read. Flags remember the outcome, so repeated calls skip the load or the copy.
 */
#include "ui/ControlBackground.h"

#include "ui/SkinImage.h"

bool BackgroundSlice::Paint(CDC& dc, int32_t imageId, CWnd& control, int offset) {
    if (imageId == 0 || !control.m_hWnd)
        return false;
    // Id 0 was refused above and m_id starts at 0, so the first image also comes through here.
    if (imageId != m_id) {
        m_id = imageId;
        m_loaded = m_failed = false;
    }
    if (!m_loaded && !m_failed) {
        m_loaded = LoadSkinImage(&m_image, static_cast<uint32_t>(imageId));
        m_failed = !m_loaded;
    }
    if (!m_loaded)
        return false;
    CWnd* parent = control.GetParent();
    RECT place;
    control.GetWindowRect(&place);
    if (parent)
        parent->ScreenToClient(&place);
    auto canvas = dc.Canvas();
    if (!canvas)
        return false;
    const RECT target = MakeRect(0, 0, place.Width(), place.Height());
    // A control at (30, 40) with offset 2 reads from (32, 42), unscaled.
    const RECT source = MakeRect(place.left + offset, place.top + offset, place.Width(), place.Height());
    canvas->DrawImage(*m_image.m_pBitmap, target, source, gui::Sampling::Nearest);
    return true;
}

bool ParentSnapshot::Take(CWnd& control, int width, int height) {
    if (m_taken)
        return true;
    CWnd* parent = control.GetParent();
    if (!parent || !parent->m_hWnd)
        return false;
    const HDC parentDc = ::GetDC(parent->m_hWnd);
    CDC* source = CDC::FromHandle(parentDc);
    if (!source) {
        ::ReleaseDC(parent->m_hWnd, parentDc);
        return false;
    }
    RECT place;
    control.GetWindowRect(&place);
    parent->ScreenToClient(&place);
    m_dc.CreateCompatibleDC(source);
    m_bitmap.Attach(CreateDibSection32(source, width, height));
    m_dc.SelectObject(m_bitmap.m_hObject);
    m_dc.BitBlt(0, 0, width, height, source, place.left, place.top, SRCCOPY);
    ::ReleaseDC(parent->m_hWnd, parentDc);
    // Set only after the copy, so a call that returned false can be repeated.
    m_taken = true;
    return true;
}
