#pragma once
// The order of modal runs, as the system's dialog manager keeps it: the dialog of a modal run stands over the window
// it was opened over (its owner, else the launcher window that had the keyboard as it opened), a click on a window a
// modal run has disabled brings that run's dialog to the front with the keyboard, and when a run ends the keyboard
// goes back to the window and control that had it, asked of the desktop by the launcher itself.
#include "platform/gui/window/Wnd.h"

namespace gui {

// The top-level window that holds the keyboard now (the one the focus is in); null when none does.
CWnd* ActiveTopLevel();

// Marks `dialog` as the dialog of a modal run shown over `over` (its owner, else the window that was active as it
// opened; null for none). Called before the dialog first shows, so the desktop learns it with the window's first
// look; the mark goes with the window.
void BeginModalRun(CWnd& dialog, CWnd* over);
// Whether `top` is the dialog of a modal run (BeginModalRun marked it).
bool RunsModal(const CWnd& top);
// The window a top-level window stands over: its owner, else the window its modal run was shown over; null for none
// (or when that window is gone).
CWnd* ShownOver(const CWnd& top);

// The dialog of the innermost modal run shown over `top`, directly or over a window shown over it (a box over the
// registration window over the main window), counting a window a background carries as part of the background;
// null when no run shows over it.
CWnd* ModalDialogOver(const CWnd& top);

// A click came on `top`, which a modal run has disabled: the windows between it and the run's dialog come up in
// their order, and the dialog takes the keyboard. False when no modal run shows over it.
bool BringModalDialogForward(CWnd& top);

// The keyboard came to `top` (the manager activated it, or a key arrived for it) while a modal run shows over it:
// the window layer's keyboard goes into that run's dialog instead, as the system's dialog manager routes the keys
// of a window it blocks, so that Return and Escape answer the dialog wherever the manager left the keyboard. The
// desktop is asked nothing. The run's dialog; null when no run shows over it.
CWnd* KeysToModalDialog(CWnd& top);

// The manager activated `top` while a modal run shows over it: the run's dialog takes the window layer's keyboard
// (KeysToModalDialog) and is kept in sight over `top` (Desktop::KeepOver). False when no run shows over it.
bool ActivatedUnderModalRun(CWnd& top);

// The desktop changed its stacking while a modal run shows over `top`: the run's dialog is kept in sight over it
// (Desktop::KeepOver), as a manager that raises a clicked window itself may have covered the dialog without moving
// the keyboard. The keyboard stays where it is. False when no run shows over it.
bool RestackedUnderModalRun(CWnd& top);

// A modal run ended while its dialog had the keyboard: the window it was shown over gets it back, at the control
// `opener` (the one that had it as the run began) when that still shows there, else where that window keeps it
// (FocusInto: its last control, else its first tab stop). The
// desktop is asked to give that window the keyboard, as nothing gives it back by itself under every manager.
void GiveKeyboardBack(CWnd* over, HWND opener);

} // namespace gui
