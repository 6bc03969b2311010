#include "platform/gui/controls/ControlLook.h"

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

void ControlLook::Frame(const RECT& rect, Argb fill) {
    if (auto canvas = m_dc.Canvas()) {
        canvas->FillReplace(rect, fill);
        canvas->DrawRectangle(rect, Pen{0xFF7A7A7A});
    }
}

void ControlLook::Text(const std::wstring& text, RECT rect, UINT format, Argb colour) {
    if (auto canvas = m_dc.Canvas())
        canvas->DrawText(text, rect, m_font, m_enabled ? (colour ? colour : 0xFF000000) : 0xFF8A8A8A, format);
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

} // namespace gui
