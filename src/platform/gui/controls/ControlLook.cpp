#include "platform/gui/controls/ControlLook.h"

#include <algorithm>

namespace gui {

namespace {
Font FontOf(const CWnd& window) {
    if (const Font* font = FontFromHandle(window.GetFont()))
        return *font;
    static const Font standard(L"宋体", -12);
    return standard;
}
} // namespace

ControlLook::ControlLook(CDC& dc, const CWnd& window)
    : m_dc(dc), m_enabled(window.IsWindowEnabled()), m_font(FontOf(window)) {}

void ControlLook::Frame(const RECT& rect, Argb fill, Argb frame) {
    m_fill = fill;
    if (auto canvas = m_dc.Canvas()) {
        canvas->FillReplace(rect, fill);
        canvas->DrawRectangle(rect, Pen{frame});
    }
}

void ControlLook::Text(const std::wstring& text, RECT rect, UINT format, Argb colour) {
    if (auto canvas = m_dc.Canvas()) {
        const Argb ink = colour ? colour : 0xFF000000;
        canvas->DrawText(text, rect, m_font, m_enabled ? ink : Dimmed(ink), format);
    }
}

void ControlLook::PushButton(const RECT& rect, bool pushed, const std::wstring& text) {
    Frame(rect, pushed ? 0xFFCCE4F7 : 0xFFE1E1E1);
    Text(text, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void ControlLook::CheckBox(const RECT& rect, bool checked, const std::wstring& text) {
    const int box = 13;
    const RECT mark = MakeRect(rect.left, rect.top + (rect.Height() - box) / 2, box, box);
    Frame(mark, 0xFFFFFFFF);
    if (checked)
        if (auto canvas = m_dc.Canvas())
            canvas->FillReplace(MakeRect(mark.left + 3, mark.top + 3, box - 6, box - 6), 0xFF000000);
    Text(text, RECT{rect.left + box + 4, rect.top, rect.right, rect.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

RECT ControlLook::DropButton(const RECT& field, Argb colour, Argb separator) {
    const int width = std::clamp(field.Height(), 12, std::max(12, field.Width() / 2));
    const RECT button{field.right - width, field.top, field.right, field.bottom};
    auto canvas = m_dc.Canvas();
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

Argb MixColours(Argb a, Argb b, int percentOfB) {
    auto channel = [&](int shift) {
        const int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        return static_cast<Argb>((x * (100 - percentOfB) + y * percentOfB) / 100) << shift;
    };
    return 0xFF000000 | channel(16) | channel(8) | channel(0);
}

RECT FieldTextRect(const RECT& field) {
    return RECT{field.left + kFieldPaddingX, field.top + kFieldPaddingY, field.right - kFieldPaddingX,
                field.bottom - kFieldPaddingY};
}

} // namespace gui
