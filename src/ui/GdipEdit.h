#pragma once
// The skinned edit: the system's edit control taking part in the skin tables. It loads no image, so a layout
// image id leaves its template size (or, with the layout size, takes that).
#include "platform/gui/controls/Edit.h"
#include "ui/GdipCtrlBase.h"

class CGdipEdit : public CEdit, public CGdipCtrlBase {
public:
    ~CGdipEdit() override { DestroyWindow(); }

protected:
    void PreSubclassWindow() override { AttachHwnd(m_hWnd); }
};
