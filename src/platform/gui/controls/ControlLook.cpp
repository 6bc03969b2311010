/*
 * Draws fields, buttons, check boxes and drop buttons on a device context's canvas, in the theme
 * found by asking the control's parents. A ControlLook reads theme, font and enabled state once,
 * when it is built. Each frame or button face it draws leaves its fill behind for dimming disabled
 * text, so the background has to be drawn before the text on it. The free functions hold the
 * colour mixing and the rectangles that painting shares with mouse handling.
 */
#include "platform/gui/controls/ControlLook.h"

#include <algorithm>

namespace gui {

Font ControlFont(const CWnd& window) {
    // Returned as a copy, so the result does not depend on how long the window keeps its font.
    if (const Font* font = FontFromHandle(window.GetFont()))
        return *font;
    static const Font standard(L"宋体", -12);
    return standard;
}

const ControlTheme& LightControls() {
    static const ControlTheme light = [] {
        ControlTheme theme;
        // In the light look the default button has no colours of its own.
        theme.defaultButton = theme.button;
        return theme;
    }();
    return light;
}

const ControlTheme& ThemeOf(const CWnd& control) {
    // The search starts at the parent, so a control is never asked for its own theme. The first
    // non-zero answer wins and is read as a pointer, which must outlive the painting.
    for (const CWnd* window = control.GetParent(); window; window = window->GetParent())
        if (const LRESULT answer = window->SendMessage(WM_GUI_CONTROLTHEME))
            return *reinterpret_cast<const ControlTheme*>(answer);
    return LightControls();
}

ControlLook::ControlLook(CDC& dc, const CWnd& window)
    : m_dc(dc), m_theme(ThemeOf(window)), m_enabled(window.IsWindowEnabled()), m_font(ControlFont(window)) {}

void ControlLook::Frame(const RECT& rect, Argb fill, Argb frame) {
    // Remembered even without a canvas: Dimmed() mixes towards it when the next text is drawn.
    m_fill = fill;
    if (auto canvas = m_dc.Canvas()) {
        canvas->FillReplace(rect, fill);
        canvas->DrawRectangle(rect, Pen{frame});
    }
}

void ControlLook::Field(const RECT& rect, const FieldColours& colours, bool focused) {
    // A disabled field keeps its ordinary frame even if it is said to have the focus.
    Frame(rect, colours.fill, focused && m_enabled ? m_theme.focusFrame : colours.frame);
}

void ControlLook::Text(const std::wstring& text, RECT rect, UINT format, Argb colour) {
    if (auto canvas = m_dc.Canvas()) {
        // 0 can stand for "no colour given" because opaque black is 0xFF000000 and stays usable.
        const Argb ink = colour ? colour : m_theme.field.text;
        canvas->DrawText(text, rect, m_font, m_enabled ? ink : Dimmed(ink), format);
    }
}

void ControlLook::PushButton(const RECT& rect, const ButtonState& state, const std::wstring& text) {
    const ButtonColours& colours = state.isDefault ? m_theme.defaultButton : m_theme.button;
    // Hover lifts the face towards white, a press darkens it (as the skinned buttons do); a disabled face fades
    // towards the field colour so that it reads as inactive next to live buttons.
    auto face = [&](Argb colour) {
        if (!m_enabled)
            return MixColours(colour, m_theme.field.fill, 55);
        if (state.pushed)
            return MixColours(colour, 0xFF000000, 20);
        if (state.hover)
            return MixColours(colour, 0xFFFFFFFF, 15);
        return colour;
    };
    const Argb top = face(colours.top), bottom = face(colours.bottom);
    // The caption lies across the middle of the gradient, so a disabled one is dimmed towards the
    // middle colour.
    m_fill = MixColours(top, bottom, 50);
    if (auto canvas = m_dc.Canvas()) {
        // One less than the height, so that the last row gets the full bottom colour: in a face 21
        // high, row 20 is at 20 * 100 / 20 = 100 percent. The max avoids a division by zero for a
        // face one pixel high.
        const int height = std::max(1, rect.Height() - 1);
        for (int y = rect.top; y < rect.bottom; ++y)
            canvas->FillReplace(RECT{rect.left, y, rect.right, y + 1},
                                MixColours(top, bottom, (y - rect.top) * 100 / height));
        canvas->DrawRectangle(rect, Pen{m_enabled ? colours.frame : MixColours(colours.frame, m_theme.field.fill, 55)});
        // The focus shows as a dotted ring just inside the frame, in the caption's colour so that it shows on
        // light, steel and amber faces alike.
        if (state.focus && m_enabled && rect.Width() > 6 && rect.Height() > 6)
            DrawFocusRing(*canvas, RECT{rect.left + 2, rect.top + 2, rect.right - 3, rect.bottom - 3}, colours.text);
    }
    // The caption moves with the pressed face, one pixel right and down.
    const RECT caption = state.pushed ? RECT{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1} : rect;
    Text(text, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE, colours.text);
}

void ControlLook::CheckBox(const RECT& rect, bool checked, const std::wstring& text, bool focus) {
    const int box = 13;
    const RECT mark = MakeRect(rect.left, rect.top + (rect.Height() - box) / 2, box, box);
    Frame(mark, m_theme.field.fill, m_theme.field.frame);
    auto canvas = m_dc.Canvas();
    if (checked && canvas)
        canvas->FillReplace(MakeRect(mark.left + 3, mark.top + 3, box - 6, box - 6),
                            m_enabled ? m_theme.field.text : Dimmed(m_theme.field.text));
    const RECT label{rect.left + box + 4, rect.top, rect.right, rect.bottom};
    Text(text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // The focus shows as a dotted ring round the caption, as on the desktop.
    if (focus && m_enabled && canvas && !text.empty()) {
        const SIZE extent = TextExtent(text, m_font);
        const int top = label.top + (label.Height() - extent.cy) / 2 - 1;
        // A caption longer than the control would carry the ring outside it; the min stops it at
        // the last pixel column.
        DrawFocusRing(*canvas, RECT{label.left - 2, top, std::min<int>(label.left + extent.cx + 1, rect.right - 1),
                                    top + extent.cy + 1}, m_theme.field.text);
    }
}

RECT ControlLook::DropButton(const RECT& field, Argb colour, Argb separator) {
    const RECT button = DropButtonRect(field);
    const int width = button.Width();
    auto canvas = m_dc.Canvas();
    // The caller still needs the remaining field for its text, so the result is the same with or
    // without a canvas.
    if (!canvas)
        return RECT{field.left, field.top, button.left, field.bottom};
    canvas->DrawLine({button.left, field.top + 3}, {button.left, field.bottom - 3}, Pen{separator});
    // A chevron pointing down, two pixels thick, half the button wide.
    const int half = std::max(3, width / 4);
    const int cx = button.left + width / 2;
    const int cy = field.top + field.Height() / 2 - half / 2;
    const Argb ink = m_enabled ? colour : Dimmed(colour);
    for (int thickness = 0; thickness < 2; ++thickness) {
        canvas->DrawLine({cx - half, cy + thickness}, {cx + 1, cy + half + 1 + thickness}, Pen{ink});
        canvas->DrawLine({cx, cy + half + thickness}, {cx + half + 1, cy - 1 + thickness}, Pen{ink});
    }
    return RECT{field.left, field.top, button.left, field.bottom};
}

void DrawFocusRing(Canvas& canvas, const RECT& ring, Argb colour) {
    for (int x = ring.left; x <= ring.right; x += 2) {
        canvas.SetPixel(x, ring.top, colour);
        canvas.SetPixel(x, ring.bottom, colour);
    }
    for (int y = ring.top; y <= ring.bottom; y += 2) {
        canvas.SetPixel(ring.left, y, colour);
        canvas.SetPixel(ring.right, y, colour);
    }
}

Argb MixColours(Argb a, Argb b, int percentOfB) {
    auto channel = [&](int shift) {
        // The percentage must lie between 0 and 100 to keep a channel within its 8 bits. Black
        // moved 60 percent towards white gives 255 * 60 / 100 = 153, or 0xFF999999; the alpha of
        // both inputs is dropped.
        const int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        return static_cast<Argb>((x * (100 - percentOfB) + y * percentOfB) / 100) << shift;
    };
    return 0xFF000000 | channel(16) | channel(8) | channel(0);
}

RECT DropButtonRect(const RECT& field) {
    // A field 100 by 20 gets a button 20 wide, one of 30 by 20 only 15, half its width. The inner
    // max keeps the clamp's bounds in order for fields narrower than 24.
    const int width = std::clamp(field.Height(), 12, std::max(12, field.Width() / 2));
    return RECT{field.right - width, field.top, field.right, field.bottom};
}

RECT FieldTextRect(const RECT& field) {
    // The edit lays out its text and looks up mouse positions in this same rectangle, so a change
    // here moves both together.
    return RECT{field.left + kFieldPaddingX, field.top + kFieldPaddingY, field.right - kFieldPaddingX,
                field.bottom - kFieldPaddingY};
}

} // namespace gui
