/*
 * Leaves the drawing to the system and steps in only to recolour the text. LoadImages has to come
 * before SizeToImage, which does nothing until an image holder exists.
 */
#include "ui/GdipComboBox.h"

#include "ui/SkinImage.h"

CGdipComboBox::CGdipComboBox() {
    for (UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX})
        m_map.On(message, [this, message](WPARAM wParam, LPARAM lParam) {
            // The default handling runs first, so a text colour it sets is overridden below while
            // its brush is still returned.
            const LRESULT brush = CComboBox::DefWindowProc(message, wParam, lParam);
            if (m_ItemTextColor != 0)
                if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
                    dc->SetTextColor(m_ItemTextColor);
            return brush;
        });
}

CGdipComboBox::~CGdipComboBox() {
    // Destroys the window while the members its handlers read still exist.
    DestroyWindow();
}

bool CGdipComboBox::LoadImages(int imageId) {
    m_pImage = std::make_unique<CGdiPlusBmp>();
    return LoadSkinImage(m_pImage.get(), static_cast<uint32_t>(imageId));
}

void CGdipComboBox::SizeToImage() {
    if (!m_pImage)
        return;
    m_Width = m_pImage->Width();
    m_Height = m_pImage->Height();
    ApplySize();
}

void CGdipComboBox::SetEnabled(bool enabled) {
    m_bEnabled = enabled;
    if (m_hWnd)
        EnableWindow(enabled);
}
