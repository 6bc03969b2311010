#pragma once
// Reads the desktop's layout from the X server for the desktop work area (WorkArea.h): the screen's monitors from
// RandR (1.5's monitors, which also name the ones xrandr --setmonitor makes, else the outputs' CRTCs, with the
// primary output marked), the work area the manager announces for the current desktop (_NET_WORKAREA), the
// struts of the docks the manager lists (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT) and the pointer's place.
#include "platform/gui/window/WorkArea.h"

struct _XDisplay;
union _XEvent;

namespace gui {

// The display must be locked by the caller.
DesktopLayout ReadDesktopLayout(_XDisplay* display, int screen);

// Asks for RandR's notices of the screen's changes (size, monitors, primary output) on the root window; false when
// the server has no RandR. The display must be locked (or not yet shared).
bool WatchScreenChanges(_XDisplay* display, int screen);
// Whether the event tells of a change of the screen's size or monitors (RandR's notice, which also updates Xlib's
// idea of the screen's size); the new size in `width` and `height`.
bool IsScreenChange(_XDisplay* display, int screen, _XEvent& event, int& width, int& height);

} // namespace gui
