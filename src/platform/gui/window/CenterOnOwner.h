#pragma once
// Centring a window over the window that owns it (the progress dialog over the main window).
#include "platform/msg/Win32Types.h"

// Raises `window` to the top and moves it, keeping its size, so that its centre lies on the centre of `owner`'s
// window rectangle (halves rounded toward zero). Does nothing when either is not a live window, or the owner is
// hidden or minimised.
void CenterWindowOnOwner(HWND window, HWND owner);
