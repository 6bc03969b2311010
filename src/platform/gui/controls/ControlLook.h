#pragma once
// The plain look of the control models when nothing draws them itself: frames, faces and texts in the colours of
// the window family the control sits in (its theme), the window's font (the dialog font, or 12-pixel "宋体") and
// its enabled, focus, hover and pressed states.
#include "platform/gui/window/Wnd.h"

namespace gui {

// The colours of a text field (edit, combo box, rich edit) that its parent does not colour itself: the light
// desktop field unless the skin gives others.
struct FieldColours {
    Argb fill = 0xFFFFFFFF;
    Argb text = 0xFF000000;
    Argb frame = 0xFF7A7A7A;
};

// A push button's face: a vertical gradient from `top` to `bottom` inside a one-pixel frame.
struct ButtonColours {
    Argb top = 0xFFE1E1E1;
    Argb bottom = 0xFFE1E1E1;
    Argb frame = 0xFF7A7A7A;
    Argb text = 0xFF000000;
};

// The colours of the plain controls of one window family. A window sets the theme of its controls by answering
// WM_GUI_CONTROLTHEME; a control that no window answers for has the light desktop look.
struct ControlTheme {
    FieldColours field;           // edits, combo boxes, lists, rich edits, check marks
    Argb focusFrame = 0xFF0078D7; // a field's frame while it has the focus
    Argb selectionFill = 0xFF1F5FAF;
    Argb selectionText = 0xFFFFFFFF;
    Argb caret = 0xFF000000;
    ButtonColours button;         // ordinary push buttons
    ButtonColours defaultButton;  // the dialog's default push button
};

// Sent by a control to its parent, and on up the parents until one answers: the answer is a `const
// ControlTheme*` that stays valid while the window lives, 0 for "not mine to say".
constexpr UINT WM_GUI_CONTROLTHEME = 0x03F8;

// The light desktop look.
const ControlTheme& LightControls();
// The theme `control` is drawn in: the first answer of its parents, else the light one.
const ControlTheme& ThemeOf(const CWnd& control);

// What a push button shows besides its caption.
struct ButtonState {
    bool pushed = false;
    bool hover = false;
    bool focus = false; // a dotted ring in the caption's colour
    bool isDefault = false;
};

// Space between a field's frame and its text, so that the text never touches the frame.
constexpr int kFieldPaddingX = 4;
constexpr int kFieldPaddingY = 2;

// The dotted ring of the control that has the focus: every other pixel of the rectangle's edge (right and bottom
// included) in `colour`.
void DrawFocusRing(Canvas& canvas, const RECT& ring, Argb colour);

// `a` moved `percentOfB` percent of the way towards `b`, opaque.
Argb MixColours(Argb a, Argb b, int percentOfB);

class ControlLook {
public:
    ControlLook(CDC& dc, const CWnd& window);
    const Font& TextFont() const { return m_font; }
    const ControlTheme& Theme() const { return m_theme; }
    void Frame(const RECT& rect, Argb fill, Argb frame = 0xFF7A7A7A);
    // A field in `colours`, its frame in the theme's focus colour while `focused`.
    void Field(const RECT& rect, const FieldColours& colours, bool focused);
    // `colour` 0 draws in the theme's field text colour.
    void Text(const std::wstring& text, RECT rect, UINT format, Argb colour = 0);
    void PushButton(const RECT& rect, const ButtonState& state, const std::wstring& text);
    void CheckBox(const RECT& rect, bool checked, const std::wstring& text, bool focus = false);
    // The drop button of a combo box at the right end of `field`, as wide as the field is high, with a
    // chevron in `colour`; returns the field without it.
    RECT DropButton(const RECT& field, Argb colour, Argb separator);

private:
    // Disabled text and glyphs: the colour they would have, moved most of the way towards the fill they sit on,
    // so that they read as dimmed on light and dark fields alike and stay legible.
    Argb Dimmed(Argb colour) const { return MixColours(m_fill, colour, 60); }

    CDC& m_dc;
    const ControlTheme& m_theme;
    bool m_enabled;
    Font m_font;
    Argb m_fill = 0xFFFFFFFF; // the fill of the last frame

};

// The font a control's text is drawn in: its window's font, else 12-pixel "宋体".
Font ControlFont(const CWnd& window);

// A field's text rectangle inside its frame.
RECT FieldTextRect(const RECT& field);
// Where a combo box's drop button sits in its field: the right end, as wide as the field is high.
RECT DropButtonRect(const RECT& field);

} // namespace gui
