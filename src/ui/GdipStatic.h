#pragma once
// The skinned text or picture: paints what lies behind it (a slice of the window's background image, a snapshot
// of the parent, or its own picture) and draws its text over it with its own colour, font, margins and format.
#include "platform/gui/controls/Static.h"
#include "ui/ControlBackground.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipCtrlBase.h"

#include <memory>
#include <string>

class CGdipStatic : public CStatic, public CGdipCtrlBase {
public:
    CGdipStatic();
    ~CGdipStatic() override;

    // Loads the control's own picture; on failure the holder is dropped and false returned.
    bool LoadImages(int imageId) override;
    // Size of the own picture, then applied (nothing without a picture holder).
    void SizeToImage() override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    // The font made from m_FontHeight, m_bBold and m_bUnderline, created once; no font while the height is 0
    // and there is no underline (the context's font is used then).
    CFont& CreateTextFont();

    std::wstring m_strText;
    COLORREF m_TextColor = 0xFFFFFF;
    UINT m_Format = DT_SINGLELINE | DT_VCENTER;
    int32_t m_FontHeight = 0;
    bool m_bBold = false;
    bool m_bUnderline = false;
    // Owners that change the three font fields delete it so that it is made again.
    CFont m_Font;
    int32_t m_MarginX = 0;
    int32_t m_MarginY = 0;
    std::unique_ptr<CGdiPlusBmp> m_pImage;
    bool m_bFillBeforeImage = false;

protected:
    void PreSubclassWindow() override;

private:
    void PaintBackground(CDC& dc, const RECT& rect);
    BackgroundSlice m_pBgSlice;
    ParentSnapshot m_SnapDC;
};
