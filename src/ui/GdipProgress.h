#pragma once
// The image progress bar: a back image, a fill image revealed from the left in proportion to the position, and a
// centred text (a percentage, "position/range", or a text of the owner's).
#include "platform/gui/controls/Static.h"
#include "ui/ControlBackground.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipCtrlBase.h"

#include <memory>
#include <string>

class CGdipProgress : public CStatic, public CGdipCtrlBase {
public:
    CGdipProgress();
    ~CGdipProgress() override;

    // With a back image: the back image is `imageId`, the fill image imageId + 1, true only when both loaded.
    // With m_bNoBackImage: only the fill image, `imageId`, and its result.
    bool LoadImages(int imageId) override;
    // Size of the back image, else of the fill image, then applied.
    void SizeToImage() override;

    // Paints the bar as it shows now onto `dc` at (0, 0), m_Width x m_Height.
    void PaintBar(CDC& dc);
    // The text the bar draws now; empty when it draws none.
    std::wstring BarText() const;

    int32_t m_Lower = 0;
    int32_t m_Upper = 0;
    int32_t m_Pos = 0;
    bool m_bPercent = true;
    bool m_bShowNumbers = true;
    bool m_bShowText = false;
    std::wstring m_strText;
    COLORREF m_TextColor = 0xFFFFFF;
    std::unique_ptr<CGdiPlusBmp> m_pBackImage;
    std::unique_ptr<CGdiPlusBmp> m_pFillImage;
    bool m_bNoBackImage = false;
    // Fill the whole bar with the colour key first, so its empty parts are see-through in a layered window.
    bool m_bKeyFill = false;
    bool m_bVisible = true;

protected:
    void PreSubclassWindow() override;

private:
    BackgroundSlice m_pBgSlice;
};
