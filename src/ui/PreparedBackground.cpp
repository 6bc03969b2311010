/*
 * Draws the background image once, scaled to the window's client area, into a memory bitmap, and
 * answers erase requests by copying from it. Prepare must run again after a size change.
 */
#include "ui/PreparedBackground.h"

#include "ui/SkinImage.h"

void PreparedBackground::Prepare(CWnd& window, const CGdiPlusBmp& image) {
    if (!image.HasBitmap())
        return;
    RECT client;
    window.GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    // The context goes first, because a bitmap still selected into a context cannot be deleted.
    m_dc.DeleteDC();
    m_bitmap.DeleteObject();
    m_dc.CreateCompatibleDC(nullptr);
    m_bitmap.Attach(CreateDibSection32(&m_dc, client.Width(), client.Height()));
    m_dc.SelectObject(m_bitmap.GetSafeHandle());
    if (auto canvas = m_dc.Canvas())
        canvas->DrawImage(*image.m_pBitmap, client, MakeRect(0, 0, image.Width(), image.Height()),
                          gui::Sampling::Smooth);
}

LRESULT PreparedBackground::Erase(CWnd& window, WPARAM hdc) {
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(hdc));
    if (dc && m_dc.GetSafeHdc()) {
        RECT client;
        window.GetClientRect(&client);
        dc->BitBlt(client.left, client.top, client.Width(), client.Height(), &m_dc, client.left, client.top,
                   SRCCOPY);
    }
    // Reports the background as erased even when nothing was prepared and nothing was copied.
    return 1;
}
