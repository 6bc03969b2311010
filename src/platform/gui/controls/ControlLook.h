#pragma once
// The plain look of the control models when nothing draws them itself: flat frames, the window's font (the
// dialog font, or 12-pixel "宋体") and its enabled state.
#include "platform/gui/window/Wnd.h"

namespace gui {

// The colours of a text field (edit, combo box, rich edit) that its parent does not colour itself: the light
// desktop field unless the skin gives others.
struct FieldColours {
    Argb fill = 0xFFFFFFFF;
    Argb text = 0xFF000000;
    Argb frame = 0xFF7A7A7A;
};

// Space between a field's frame and its text, so that the text never touches the frame.
constexpr int kFieldPaddingX = 4;
constexpr int kFieldPaddingY = 2;

// `a` moved `percentOfB` percent of the way towards `b`, opaque.
Argb MixColours(Argb a, Argb b, int percentOfB);

class ControlLook {
public:
    ControlLook(CDC& dc, const CWnd& window);
    const Font& TextFont() const { return m_font; }
    void Frame(const RECT& rect, Argb fill, Argb frame = 0xFF7A7A7A);
    void Text(const std::wstring& text, RECT rect, UINT format, Argb colour = 0);
    void PushButton(const RECT& rect, bool pushed, const std::wstring& text);
    void CheckBox(const RECT& rect, bool checked, const std::wstring& text);
    // The drop button of a combo box at the right end of `field`, as wide as the field is high, with a
    // chevron in `colour`; returns the field without it.
    RECT DropButton(const RECT& field, Argb colour, Argb separator);

private:
    // Disabled text and glyphs: the colour they would have, moved most of the way towards the fill they sit on,
    // so that they read as dimmed on light and dark fields alike and stay legible.
    Argb Dimmed(Argb colour) const { return MixColours(m_fill, colour, 60); }

    CDC& m_dc;
    bool m_enabled;
    Font m_font;
    Argb m_fill = 0xFFFFFFFF; // the fill of the last frame

};

// A field's text rectangle inside its frame.
RECT FieldTextRect(const RECT& field);

} // namespace gui
