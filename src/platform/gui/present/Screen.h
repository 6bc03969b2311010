#pragma once
// The screen as the windows make it: every visible top-level window's shown pixels (layered windows with their
// per-pixel alpha, colour key and constant alpha) blended from the bottom of the Z order up over the desktop.
#include "platform/gui/window/Wnd.h"

namespace gui {

// A picture of the screen (ScreenSize) over a plain desktop colour; runs on the UI thread.
std::unique_ptr<Bitmap> ComposeScreen(Argb desktop = 0xFF3A6EA5);
// The same into a picture the caller keeps from frame to frame (made anew only when missing or when the screen
// size changed), so a frame loop does not allocate a screen-sized picture per frame.
void ComposeScreenInto(std::unique_ptr<Bitmap>& screen, Argb desktop = 0xFF3A6EA5);

} // namespace gui
