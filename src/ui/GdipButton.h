#pragma once
// The skinned push button and check box: drawn from PNG images over a snapshot of what lies behind it, in four
// states (normal, hover, pressed, grey), in two groups (unchecked, checked) when it serves as a check box. Each
// state is rendered once into a cached bitmap; painting only copies the right one. When the skin gives it a
// caption style, it draws its caption (its own text) in that style: centred on a button, beside the box on a
// check box.
#include "platform/gui/canvas/Font.h"
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/ToolTip.h"
#include "ui/CaptionStyle.h"
#include "ui/ControlBackground.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipCtrlBase.h"

#include <array>
#include <memory>
#include <string>

class CGdipButton : public CButton, public CGdipCtrlBase {
public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kGrey = 3 };

    CGdipButton();
    ~CGdipButton() override;

    // Loads the images of one group (two in check-box mode): in single-image mode every state of a group uses
    // the group's id, else id .. id + 3; the checked group starts at id + 4. True when any image loaded; a failed
    // image leaves an empty holder (the loader logged it and showed its box, once per picture).
    bool LoadImages(int imageId) override;
    // Size of the first image (the checked one when the unchecked group has none), then applied. A check box
    // that draws its caption is widened by the caption beside its box.
    void SizeToImage() override;
    void SetCaptionStyle(const CaptionStyle& style) override;
    // Stores the flag and enables or disables the window.
    void SetEnabled(bool enabled) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;

    // The cached picture of a state (group 1 is the checked group); null while it is not rendered.
    const gui::Bitmap* StateBitmap(int group, int state) const { return m_StateDC[group * 4 + state].get(); }

    std::wstring m_strCaption;
    bool m_bSingleImage = true;
    bool m_bHasChecked = false;
    bool m_bCacheBuilt = false;
    bool m_bGrey = false;
    bool m_bCheckBox = false;
    bool m_bHover = false;
    bool m_bTracking = false;
    bool m_bChecked = false;
    int m_State = kNormal;
    std::array<std::unique_ptr<CGdiPlusBmp>, 8> m_Images;
    std::wstring m_strToolTip;
    std::unique_ptr<CToolTipCtrl> m_pToolTip;

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    void BuildStateCache();
    std::unique_ptr<gui::Bitmap> RenderState(const CGdiPlusBmp* image, int rule);
    void ShowToolTip();
    // What the caption says: m_strCaption, else (when the skin gives a style) the button's window text.
    std::wstring CaptionText() const;
    void DrawStyledCaption(gui::Canvas& canvas, RECT client) const;
    // The mark of the focus, once the player moves the focus by key.
    void DrawFocusMark(gui::Canvas& canvas, const RECT& client) const;

    ParentSnapshot m_BackDC;
    std::array<std::unique_ptr<gui::Bitmap>, 8> m_StateDC;
    const gui::Bitmap* m_pCurDC = nullptr;
    CaptionStyle m_CaptionStyle;
    std::unique_ptr<gui::Font> m_pCaptionFont;  // made with the style
    int m_LabelWidth = 0;  // the part of a check box's width that holds its caption, right of the picture
};
