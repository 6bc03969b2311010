/*
 * Draws a static control in two layers: a background from the first source available, then the
 * text inside its margins. The source is a slice of the owner's background image, else the
 * control's own picture, else a snapshot of the parent. The snapshot is taken when the parent is
 * asked for the control's colours, ahead of the drawing that uses it.
 */
#include "ui/GdipStatic.h"

#include "ui/SkinImage.h"

#include <cwchar>

CGdipStatic::CGdipStatic() {
    m_map.On(WM_ERASEBKGND, [](WPARAM, LPARAM) { return 1; });
    m_map.On(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, [this](WPARAM, LPARAM) {
        // Taken once, and only when there is no own picture to cover the area.
        if (!m_pImage && !m_SnapDC.Taken()) {
            RECT client;
            GetClientRect(&client);
            m_SnapDC.Take(*this, client.Width(), client.Height());
        }
        return 0; // no brush
    });
}

CGdipStatic::~CGdipStatic() {
    DestroyWindow();
}

void CGdipStatic::PreSubclassWindow() {
    AttachHwnd(m_hWnd);
    // Owner drawing replaces the static's type, so that painting arrives in DrawItem.
    ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
}

bool CGdipStatic::LoadImages(int imageId) {
    m_pImage = std::make_unique<CGdiPlusBmp>();
    if (LoadSkinImage(m_pImage.get(), static_cast<uint32_t>(imageId)))
        return true;
    // A null holder is what sends PaintBackground to the snapshot.
    m_pImage.reset();
    return false;
}

void CGdipStatic::SizeToImage() {
    if (!m_pImage)
        return;
    m_Width = m_pImage->Width();
    m_Height = m_pImage->Height();
    ApplySize();
}

CFont& CGdipStatic::CreateTextFont() {
    if (!m_Font.GetSafeHandle() && (m_FontHeight > 0 || m_bUnderline)) {
        LOGFONTW description{};
        description.lfHeight = m_FontHeight;
        description.lfWeight = m_bBold ? FW_BOLD : 0;
        description.lfUnderline = m_bUnderline ? 1 : 0;
        // The structure starts zeroed, so copying at most 31 characters leaves the terminator of
        // the 32-character field in place.
        std::wcsncpy(description.lfFaceName, L"宋体", 31);
        m_Font.CreateFontIndirect(&description);
    }
    return m_Font;
}

void CGdipStatic::PaintBackground(CDC& dc, const RECT& rect) {
    // A slice that could not be painted falls through to the other sources.
    if (m_BgImageId != 0 && m_pBgSlice.Paint(dc, m_BgImageId, *this, 0))
        return;
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    if (!m_pImage) {
        if (m_SnapDC.Taken())
            if (const gui::Bitmap* snapshot = m_SnapDC.Dc().Target())
                canvas->CopyFrom(*snapshot, rect.left, rect.top, rect.Width(), rect.Height(), rect.left, rect.top);
        return;
    }
    if (m_bFillBeforeImage)
        canvas->FillReplace(rect, gui::FromColorref(RGB(0x24, 0x16, 0x12)) | 0xFF000000);
    if (m_pImage->HasBitmap())
        canvas->DrawImage(*m_pImage->m_pBitmap, rect, MakeRect(0, 0, m_pImage->Width(), m_pImage->Height()),
                          gui::Sampling::Smooth);
}

void CGdipStatic::DrawItem(DRAWITEMSTRUCT* item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    RECT rect;
    GetClientRect(&rect);
    PaintBackground(*dc, rect);
    // The margins are taken off after the background is painted, so they narrow the text area
    // only.
    rect.left += m_MarginX;
    rect.right -= m_MarginX;
    rect.top += m_MarginY;
    rect.bottom -= m_MarginY;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(m_TextColor);
    HFONT oldFont = nullptr;
    // Same test as in CreateTextFont: when it fails, the context's current font stays selected.
    const bool ownFont = m_FontHeight > 0 || m_bUnderline;
    if (ownFont)
        oldFont = dc->SelectObject(CreateTextFont().GetSafeHandle());
    dc->DrawText(m_strText, &rect, m_Format);
    if (ownFont)
        dc->SelectObject(oldFont);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}
