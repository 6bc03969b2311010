/*
 * Holds the process's current cursor in one atomic and converts between shapes and handles. A
 * handle is a small number cast to a pointer, so it must never be dereferenced and needs no
 * freeing. LoadCursorW and DefaultCursorFor hand handles out, SetCursor stores one, and ShapeOf
 * turns it back into a shape.
 */
#include "platform/gui/window/Cursor.h"

#include "platform/gui/window/Sizing.h"

#include <atomic>

namespace gui {

namespace {

// A cursor's handle is its shape, counted from 1 so that no handle is null.
HCURSOR HandleOf(CursorKind shape) {
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(shape) + 1);
}

std::atomic<HCURSOR> g_cursor{HandleOf(CursorKind::Arrow)};

} // namespace

CursorKind ShapeOf(HCURSOR cursor) {
    const auto value = reinterpret_cast<uintptr_t>(cursor);
    // Valid handles run from 1 to the last enumerator plus 1, so a shape added after SizeNESW must
    // move this bound. Null and foreign values fall back to the arrow.
    if (value < 1 || value > static_cast<uintptr_t>(CursorKind::SizeNESW) + 1)
        return CursorKind::Arrow;
    return static_cast<CursorKind>(value - 1);
}

HCURSOR DefaultCursorFor(LRESULT hitTest) {
    if (!IsSizingHit(hitTest))
        return HandleOf(CursorKind::Arrow);
    switch (hitTest) {
    case HTLEFT:
    case HTRIGHT:
        return HandleOf(CursorKind::SizeWE);
    case HTTOP:
    case HTBOTTOM:
        return HandleOf(CursorKind::SizeNS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return HandleOf(CursorKind::SizeNWSE);
    // Other hits were turned away above, so what remains are the top right and bottom left
    // corners.
    default:
        return HandleOf(CursorKind::SizeNESW);
    }
}

} // namespace gui

HCURSOR LoadCursorW(HANDLE instance, const wchar_t* name) {
    using gui::CursorKind;
    if (instance)
        return nullptr;
    // The name is an id in pointer form, so it is compared as a number and never read as text.
    const auto id = reinterpret_cast<uintptr_t>(name);
    const struct {
        const wchar_t* name;
        CursorKind shape;
    } system[] = {{IDC_ARROW, CursorKind::Arrow},       {IDC_HAND, CursorKind::Hand},
                  {IDC_SIZEWE, CursorKind::SizeWE},     {IDC_SIZENS, CursorKind::SizeNS},
                  {IDC_SIZENWSE, CursorKind::SizeNWSE}, {IDC_SIZENESW, CursorKind::SizeNESW}};
    for (const auto& entry : system)
        if (reinterpret_cast<uintptr_t>(entry.name) == id)
            return gui::HandleOf(entry.shape);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    // Null is replaced before the swap, so g_cursor, and with it GetCursor, never yields null.
    return gui::g_cursor.exchange(cursor ? cursor : gui::HandleOf(gui::CursorKind::Arrow));
}

HCURSOR GetCursor() {
    return gui::g_cursor.load();
}
