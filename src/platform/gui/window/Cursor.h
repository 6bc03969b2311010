#pragma once
// Mouse cursors as a service of the window layer: the system's shapes by their ids (LoadCursorW with IDC_*),
// the cursor set now (SetCursor) and WM_SETCURSOR, which the input layer sends to the window under the pointer
// before each WM_MOUSEMOVE (the default answer sets a sizing cursor on a sizing border and the arrow elsewhere).
// A window that wants another shape sets it in either message. Once the move's messages have run, the presenter
// is told the cursor set last, for the top-level window under the pointer (Presenter::CursorChanged).
#include "platform/gui/window/WinDefs.h"

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

// The system cursors, by their resource ids.
inline const wchar_t* const IDC_ARROW = reinterpret_cast<const wchar_t*>(uintptr_t{32512});
inline const wchar_t* const IDC_SIZENWSE = reinterpret_cast<const wchar_t*>(uintptr_t{32642});
inline const wchar_t* const IDC_SIZENESW = reinterpret_cast<const wchar_t*>(uintptr_t{32643});
inline const wchar_t* const IDC_SIZEWE = reinterpret_cast<const wchar_t*>(uintptr_t{32644});
inline const wchar_t* const IDC_SIZENS = reinterpret_cast<const wchar_t*>(uintptr_t{32645});
inline const wchar_t* const IDC_HAND = reinterpret_cast<const wchar_t*>(uintptr_t{32649});

// The handle of a system cursor (`instance` null, `name` one of the IDC_* ids); null for anything else.
HCURSOR LoadCursorW(HANDLE instance, const wchar_t* name);
// Makes `cursor` the one the pointer shows (null: the arrow) and returns the one before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

namespace gui {

enum class CursorKind { Arrow, Hand, SizeWE, SizeNS, SizeNWSE, SizeNESW };

CursorKind ShapeOf(HCURSOR cursor);
// The cursor a hit-test answer shows unless the window sets its own: the sizing cursor of a sizing border
// (HTLEFT ... HTBOTTOMRIGHT), the arrow for anything else.
HCURSOR DefaultCursorFor(LRESULT hitTest);

} // namespace gui
