/*
 * Takes and releases the compositing manager's selection with a tiny window that is never mapped.
 * The constructor only prepares the connection, window and atom; without a connection both Own()
 * and Release() return false.
 */
#include "support/x11/TestCompositorSelection.h"

#include "support/WaitUntil.h"

#include <X11/Xlib.h>

namespace testsupport {

TestCompositorSelection::TestCompositorSelection(const std::string& display)
    : m_display(XOpenDisplay(display.c_str())) {
    if (!m_display)
        return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    // The atom carries the number of the display's default screen: "_NET_WM_CM_S0" for screen 0.
    m_selection = XInternAtom(m_display, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(m_display))).c_str(), False);
}

TestCompositorSelection::~TestCompositorSelection() {
    if (m_display)
        XCloseDisplay(m_display); // the window goes, and the selection with it
}

bool TestCompositorSelection::Own() {
    if (!m_display)
        return false;
    XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
    return WaitUntil([&] { return XGetSelectionOwner(m_display, m_selection) == m_window; }, std::chrono::seconds(10));
}

bool TestCompositorSelection::Release() {
    if (!m_display)
        return false;
    // Naming None as the owner clears the selection while the window stays, so Own() can take it
    // again later.
    XSetSelectionOwner(m_display, m_selection, None, CurrentTime);
    return WaitUntil([&] { return XGetSelectionOwner(m_display, m_selection) == None; }, std::chrono::seconds(10));
}

} // namespace testsupport
