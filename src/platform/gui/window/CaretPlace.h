#pragma once
// Where the caret of the text control that has the keyboard is, for the desktop's input method: it opens its
// candidate window beside the caret instead of somewhere on the window. Every control that takes typed text (the
// edit, the rich edit, the combo box's edit part, a web view's page) says where it drew its caret, as the
// system's controls place the system caret that input methods follow; the presenter carries it to the input
// method (Presenter::CaretPlaced).
#include "platform/gui/window/Wnd.h"

namespace gui {

// `caret` in the control's client coordinates. Only the control with the keyboard counts; a place told again
// unchanged (a repaint) is not carried again.
void ShowCaretAt(CWnd& control, const RECT& caret);

} // namespace gui
