#pragma once
// A dialog's skin background drawn once at the dialog's client size into a memory context, which erasing then
// copies: the skinned dialogs that paint one picture behind their controls keep one of these.
#include "platform/gui/window/Wnd.h"
#include "ui/GdiPlusBmp.h"

class PreparedBackground {
public:
    // Draws the image scaled to the window's client rectangle, replacing what was prepared before. Nothing is
    // prepared without an image or for an empty client area.
    void Prepare(CWnd& window, const CGdiPlusBmp& image);
    // WM_ERASEBKGND: copies the prepared picture onto the context in wParam when there is one. Always 1: the
    // background counts as erased either way.
    LRESULT Erase(CWnd& window, WPARAM hdc);

private:
    // Declared first so that the context lets go of the bitmap before it is freed.
    CBitmap m_bitmap;
    CDC m_dc;
};
