#pragma once
// The cursor an X server shows, read through XFixes, for tests that check which cursor a window defines: its
// size, hot spot and pixels as one text, so that two cursors compare equal when they look the same. Xlib stays
// out of this header.
#include "platform/gui/window/WinDefs.h"

#include <string>

struct _XDisplay;

namespace testsupport {

// Moves the pointer to the screen point (XTest) and waits until the server has handled it.
void MovePointerTo(_XDisplay* display, POINT screen);
// The cursor shown at the pointer now; empty when the server lacks XFixes.
std::string ShownCursor(_XDisplay* display);
// The cursor of the X cursor font with that shape (an XC_* number), as the server shows it: defined on a small
// window of the test's own at `where` while the pointer rests on it.
std::string FontCursorPicture(_XDisplay* display, unsigned shape, POINT where);

} // namespace testsupport
