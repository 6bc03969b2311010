/*
 * Keeps, for each X window, the margins last written and the manager's frame around it, so that a
 * redraw with unchanged margins sends nothing. Tell and Reparented may come in either order: each
 * stores its half in the shared map, and whichever finds the other half there writes to the frame
 * through TellFrame.
 */
#include "platform/gui/present/X11OwnShadow.h"

#include "platform/gui/present/X11ModalOrder.h"
#include "platform/gui/present/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gui {

namespace {

constexpr long kNoShadow = 0;

} // namespace

OwnShadows::OwnShadows(Display* display)
    : m_display(display), m_frameExtents(XInternAtom(display, "_GTK_FRAME_EXTENTS", False)),
      m_comptonShadow(XInternAtom(display, "_COMPTON_SHADOW", False)) {}

void OwnShadows::Tell(unsigned long window, const Bitmap& frame) {
    const FrameMargins margins = BodyMargins(frame);
    Told& told = m_told[window];
    // An empty optional equals no margins, so a window's first Tell goes on even with margins of
    // 0, 0, 0, 0 and deletes both properties.
    if (told.margins == margins)
        return;
    told.margins = margins;
    if (margins == FrameMargins{}) {
        XDeleteProperty(m_display, window, m_frameExtents);
        XDeleteProperty(m_display, window, m_comptonShadow);
    } else {
        // Format 32 items are longs on the client side, whatever their width on the wire.
        const long extents[4] = {margins.left, margins.right, margins.top, margins.bottom};
        XChangeProperty(m_display, window, m_frameExtents, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(extents), 4);
        XChangeProperty(m_display, window, m_comptonShadow, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&kNoShadow), 1);
    }
    if (told.frame)
        TellFrame(told.frame, margins);
}

void OwnShadows::Reparented(unsigned long window, unsigned long parent) {
    // A window mapped minimised is put in a frame before it is first drawn: the frame is kept for then.
    Told& state = m_told[window];
    state.frame = 0;
    TrappedXErrors(m_display, [&] { state.frame = TopOfTree(m_display, DefaultRootWindow(m_display), parent); });
    // This tests whether margins were told, not whether they are wide: told margins of zero still
    // reach the new frame, as a delete.
    if (state.frame && state.margins)
        TellFrame(state.frame, *state.margins);
}

void OwnShadows::TellFrame(unsigned long frame, const FrameMargins& margins) {
    TrappedXErrors(m_display, [&] {
        if (margins == FrameMargins{})
            XDeleteProperty(m_display, frame, m_comptonShadow);
        else
            XChangeProperty(m_display, frame, m_comptonShadow, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&kNoShadow), 1);
    });
}

void OwnShadows::Forget(unsigned long window) {
    // The server can reuse a destroyed window's id: a stale entry with equal margins would make
    // Tell return before writing to the new window.
    m_told.erase(window);
}

} // namespace gui
