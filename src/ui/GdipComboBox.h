#pragma once
// The skinned combo box: the system's own drawing, with an optional text colour for its edit and list parts.
// Its layout image only gives its size; it is not drawn.
#include "platform/gui/controls/ComboBox.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipCtrlBase.h"

#include <memory>

class CGdipComboBox : public CComboBox, public CGdipCtrlBase {
public:
    CGdipComboBox();
    ~CGdipComboBox() override;

    // The text colour of the edit and list parts; 0 keeps the system's colours.
    virtual void SetItemTextColor(COLORREF colour) { m_ItemTextColor = colour; }
    // Loads the image that gives the control its size; false when it failed.
    bool LoadImages(int imageId) override;
    void SizeToImage() override;
    void SetEnabled(bool enabled) override;

    std::unique_ptr<CGdiPlusBmp> m_pImage;
    COLORREF m_ItemTextColor = 0;

protected:
    void PreSubclassWindow() override { AttachHwnd(m_hWnd); }
};
