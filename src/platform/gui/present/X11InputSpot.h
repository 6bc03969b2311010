#pragma once
// The input context of a top-level X window and the caret's place the input method is given. An input method that
// offers the over-the-spot style (XIMPreeditPosition) is told where the caret of the focused text control is
// (XNSpotLocation, at the caret's left and its line's bottom, in the window's coordinates), and opens its
// candidates there; one that does not gets the root-window style (XIMPreeditNothing), where it places them as it
// likes. Either way what the player picks comes back as committed text, and without an input method server Xlib's
// own method turns keys into characters.
#include <X11/Xlib.h>

namespace gui {

// The context for `window`, in the best style the input method offers, with the caret at `spot`; null when none
// can be made. `fontSet` is the font set over-the-spot contexts need, made on the first such context and kept by the
// caller (freed with XFreeFontSet after its last context). The display must be locked.
XIC CreateInputContext(Display* display, XIM method, Window window, XFontSet& fontSet, XPoint spot);

// Tells the context where the caret is now; nothing for a context of another style. The display must be locked.
// (The place is never read back from the context: some input method servers crash on that request.)
void PlaceInputSpot(XIC context, XPoint spot);

} // namespace gui
