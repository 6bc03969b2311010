#pragma once
// The screen as the windows make it: every visible top-level window's shown pixels (layered windows with their
// per-pixel alpha, colour key and constant alpha) blended from the bottom of the Z order up over the desktop.
#include "platform/gui/window/Wnd.h"

namespace gui {

// A picture of the screen (ScreenSize) over a plain desktop colour; runs on the UI thread.
std::unique_ptr<Bitmap> ComposeScreen(Argb desktop = 0xFF3A6EA5);

} // namespace gui
