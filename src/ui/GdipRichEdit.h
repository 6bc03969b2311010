#pragma once
// The skinned rich edit of the check report: an optional background image, scrolling by the system's number of
// lines per wheel notch, and appending lines with optional scrolling to the end.
#include "platform/gui/controls/RichEdit.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipCtrlBase.h"

#include <memory>
#include <string>

class CGdipRichEdit : public CRichEditCtrl, public CGdipCtrlBase {
public:
    CGdipRichEdit();
    ~CGdipRichEdit() override;

    // Appends the text and a line end at the end of the content; nothing without a window.
    void AppendLine(const std::wstring& text);
    // Loads the background image; on failure the holder is dropped and false returned.
    bool LoadImages(int imageId) override;
    void SizeToImage() override;

    bool m_bMultiLine = false;
    bool m_bAutoScroll = false;
    int m_WheelLines = 3;
    std::unique_ptr<CGdiPlusBmp> m_pImage;

protected:
    void PreSubclassWindow() override;
};
