#pragma once
// A launcher window whose frame has a transparent margin around its body draws its own soft shadow there, and the
// X window takes in the margin too. A compositing manager that adds shadows would draw its own around the whole
// rectangle, margin and all: a grey box beside the skin's shadow. Such a window tells the desktop what it draws:
// _GTK_FRAME_EXTENTS (CARDINAL[4]: the margin's left, right, top and bottom widths) is the convention of windows
// that draw their own frame and shadow: managers that know it (mutter, kwin, xfwm4) take the body for the window's
// visible frame, drawing no shadow of theirs and placing and snapping by the body, and picom's sample configuration
// leaves such windows without its shadow. _COMPTON_SHADOW 0 (CARDINAL) asks picom and compton for no shadow at
// all; they read it on the outermost window, the frame a manager put the window in where it put it in one, so it
// goes on that frame as well. A window without such a margin (an opaque drop-down list, a tip) carries neither, and
// gets a compositor's shadow as other programs' windows do.
#include "platform/gui/present/ShapeMask.h"

#include <map>
#include <optional>

struct _XDisplay;

namespace gui {

// Used with the display locked, from the UI thread (Tell) and the input reader (Reparented): the display's lock
// keeps the two apart.
class OwnShadows {
public:
    // Interns the two properties' names.
    explicit OwnShadows(_XDisplay* display);
    OwnShadows(const OwnShadows&) = delete;
    OwnShadows& operator=(const OwnShadows&) = delete;

    // Tells the desktop the margin of the frame the top-level X window shows now (BodyMargins): the properties set
    // while it has one, gone while it has none. Written when the margin changes, and for a window not told before;
    // they stay on the X window through every withdrawal and map.
    void Tell(unsigned long window, const Bitmap& frame);
    // The X window was put in `parent` (ReparentNotify): a manager's frame, or the root window again. The frame
    // that holds it is told too, the manager's windows in between passed; an X error (a frame already gone) is
    // trapped.
    void Reparented(unsigned long window, unsigned long parent);
    // Forgets what was told on an X window that is destroyed.
    void Forget(unsigned long window);

private:
    // Sets or deletes _COMPTON_SHADOW on the manager's frame of a window, errors trapped.
    void TellFrame(unsigned long frame, const FrameMargins& margins);
    _XDisplay* m_display;
    unsigned long m_frameExtents;
    unsigned long m_comptonShadow;
    struct Told {
        std::optional<FrameMargins> margins; // none before the first Tell
        unsigned long frame = 0;             // the manager's frame around the window (a child of the root); 0 for none
    };
    std::map<unsigned long, Told> m_told;
};

} // namespace gui
