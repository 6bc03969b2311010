#pragma once
// Layered windows: the colour-keyed dialogs (every pixel of 0x050505 is a hole that shows and passes input to
// what lies below), the background windows that show a PNG with per-pixel alpha, and the handlers the background
// windows share to keep their hosted dialog exactly on top of them.
#include "platform/gui/window/Dialog.h"
#include "ui/GdiPlusBmp.h"

#include <functional>

// The transparent colour of the layered dialogs.
constexpr COLORREF kSkinColourKey = RGB(5, 5, 5);

// Makes a window layered with the colour key (and no longer an app or tool window). False for null or when the
// window does not exist.
bool MakeWindowLayered(CWnd* dialog);

// Shows `image` with its per-pixel alpha as the whole content of the layered window `window`, resizing the
// window to the image (0 x 0 when the holder has no image) at its place. `opacity` is clamped to 0..1 and
// scales the whole image. False for a null window or holder, or a window that is not layered.
bool UpdateLayeredBackground(CWnd* window, CGdiPlusBmp* image, float opacity);

// Hit test of a background window: HTCAPTION inside its client area (dragging anywhere moves it), else
// `defaultAnswer`.
LRESULT BgWndOnNcHitTest(CWnd& window, POINT screen, LRESULT defaultAnswer);

// System command of a background window that hosts `hosted` (may be null). SC_MAXIMIZE is ignored. SC_CLOSE
// runs the window's cancel operation (a dialog's OnCancel, which ends its modal loop; otherwise WM_CLOSE); the
// process goes on. Any other command: SC_RESTORE is first sent on to the hosted dialog, then
// `defaultProcessing` runs. No system-wide setting is changed.
void BgWndOnSysCommand(CWnd& window, CWnd* hosted, UINT command, LPARAM lParam,
                       const std::function<void()>& defaultProcessing);

// After the background moved to (x, y): the hosted dialog moves there too (size and Z order kept).
void BgWndOnMove(CWnd* hosted, int x, int y);
// After the background was sized: the hosted dialog gets the same size (place and Z order kept).
void BgWndOnSize(CWnd* hosted, int width, int height);
