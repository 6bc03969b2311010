#pragma once
// The plain look of the control models when nothing draws them itself: flat frames, the window's font (the
// dialog font, or 12-pixel "宋体") and its enabled state.
#include "platform/gui/window/Wnd.h"

namespace gui {

class ControlLook {
public:
    ControlLook(CDC& dc, const CWnd& window);
    const Font& TextFont() const { return m_font; }
    void Frame(const RECT& rect, Argb fill);
    void Text(const std::wstring& text, RECT rect, UINT format, Argb colour = 0);
    void PushButton(const RECT& rect, bool pushed, const std::wstring& text);
    void CheckBox(const RECT& rect, bool checked, const std::wstring& text);

private:
    CDC& m_dc;
    bool m_enabled;
    Font m_font;
};

} // namespace gui
