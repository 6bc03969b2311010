/*
 * Centres one window over another in screen coordinates. Both handles and the owner's state are
 * checked before anything changes; then the window is raised, measured and moved.
 */
#include "platform/gui/window/CenterOnOwner.h"

#include "platform/gui/window/Wnd.h"

void CenterWindowOnOwner(HWND window, HWND owner) {
    CWnd* moved = CWnd::FromHandle(window);
    const CWnd* over = CWnd::FromHandle(owner);
    if (moved == nullptr || over == nullptr || !over->IsWindowVisible() || over->IsIconic())
        return;
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
    RECT own{};
    RECT area{};
    GetWindowRect(window, &own);
    GetWindowRect(owner, &area);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // With an owner from 100 to 500 and a window 200 wide, the left edge becomes 300 - 100 = 200.
    MoveWindow(window, (area.left + area.right) / 2 - width / 2, (area.top + area.bottom) / 2 - height / 2, width,
               height, TRUE);
}
