#include "platform/gui/window/CaretPlace.h"

namespace gui {

void ShowCaretAt(CWnd& control, const RECT& caret) {
    if (CWnd::GetFocus() != &control)
        return;
    CWnd* top = control.GetTopLevel();
    const auto presenter = GetPresenter();
    if (!top || !presenter)
        return;
    RECT onScreen = caret;
    control.ClientToScreen(&onScreen);
    // Windows belong to the UI thread, and so does what was told last.
    thread_local HWND toldWindow = nullptr;
    thread_local RECT toldPlace{};
    if (toldWindow == top->m_hWnd && toldPlace == onScreen)
        return;
    toldWindow = top->m_hWnd;
    toldPlace = onScreen;
    presenter->CaretPlaced(*top, onScreen);
}

} // namespace gui
