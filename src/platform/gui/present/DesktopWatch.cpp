#include "platform/gui/present/DesktopWatch.h"

#include "platform/gui/present/X11ManagedWindow.h"
#include "platform/gui/present/XErrorTrap.h"
#include "platform/os/DebugOutput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <string>

namespace gui {

namespace {

// Whether the event is one the root window's SubstructureNotify brings of a child of the root (not of the root).
bool ChildOfRoot(const XEvent& event, Window root) {
    switch (event.type) {
    case CreateNotify:
        return event.xcreatewindow.parent == root;
    case DestroyNotify:
        return event.xdestroywindow.event == root && event.xdestroywindow.window != root;
    case UnmapNotify:
        return event.xunmap.event == root && event.xunmap.window != root;
    case MapNotify:
        return event.xmap.event == root && event.xmap.window != root;
    case ReparentNotify:
        return event.xreparent.event == root && event.xreparent.window != root;
    case ConfigureNotify:
        return event.xconfigure.event == root && event.xconfigure.window != root;
    case GravityNotify:
        return event.xgravity.event == root && event.xgravity.window != root;
    case CirculateNotify:
        return event.xcirculate.event == root && event.xcirculate.window != root;
    default:
        return false;
    }
}

} // namespace

DesktopWatch::DesktopWatch(Display* display, int screen)
    : m_display(display), m_screen(screen), m_root(RootWindow(display, screen)) {
    const std::string compositor = "_NET_WM_CM_S" + std::to_string(screen);
    const std::string manager = "WM_S" + std::to_string(screen);
    m_compositorSelection = XInternAtom(display, compositor.c_str(), False);
    m_managerSelection = XInternAtom(display, manager.c_str(), False);
    const std::string tray = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    m_traySelection = XInternAtom(display, tray.c_str(), False);
    m_checkProperty = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    int errorBase = 0;
    if (XFixesQueryExtension(display, &m_fixesEvent, &errorBase)) {
        constexpr unsigned long kOwnerChanges = XFixesSetSelectionOwnerNotifyMask |
                                                XFixesSelectionWindowDestroyNotifyMask |
                                                XFixesSelectionClientCloseNotifyMask;
        XFixesSelectSelectionInput(display, m_root, m_compositorSelection, kOwnerChanges);
        XFixesSelectSelectionInput(display, m_root, m_managerSelection, kOwnerChanges);
        XFixesSelectSelectionInput(display, m_root, m_traySelection, kOwnerChanges);
    } else {
        m_fixesEvent = -1;
        OutputDebugStringW(L"desktop: the X server has no XFixes extension; a compositing manager that starts or "
                           L"stops and a system tray that ends while the launcher runs are not noticed\n");
    }
    // The root window's properties and children, beside the events other parts of the launcher asked of it.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, m_root, &attributes))
        XSelectInput(display, m_root, attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);
    m_compositing = XGetSelectionOwner(display, m_compositorSelection) != None;
    ReadManager();
}

void DesktopWatch::ReadManager() {
    m_manager = RunningWindowManager(m_display, m_screen);
    if (m_manager == m_watchedCheck || m_manager == None || m_manager == m_root)
        return;
    // Its destruction tells of a manager that ends without a selection to lose. It may be gone already: then
    // the next look finds no manager.
    m_watchedCheck = m_manager;
    TrappedXErrors(m_display, [&] { XSelectInput(m_display, m_manager, StructureNotifyMask); });
}

bool DesktopWatch::MayTellOfRedirectingManager(const XEvent& event) const {
    // A manager with a window of its own tells of its going by that window, and no other can start beside it.
    if (m_manager != None && m_manager != m_root)
        return false;
    switch (event.type) {
    case MapNotify:
    case DestroyNotify:
        return true;
    case ReparentNotify:
        return event.xreparent.parent == m_root;
    case ConfigureNotify:
        // The launcher's own windows move without a manager too (override-redirect): only another program's.
        return m_manager == None && !event.xconfigure.override_redirect;
    default:
        return false;
    }
}

bool DesktopWatch::Handle(const XEvent& event, Change& change) {
    bool managerEvent = false;
    if (m_fixesEvent >= 0 && event.type == m_fixesEvent + XFixesSelectionNotify) {
        const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notice.selection == m_compositorSelection) {
            const bool compositing = notice.subtype == XFixesSetSelectionOwnerNotify && notice.owner != None;
            change.compositor = compositing != m_compositing;
            m_compositing = compositing;
            return true;
        }
        if (notice.selection == m_traySelection) {
            // A tray handed to another owner (a panel replaced) docks the icons again by its announcement.
            change.trayGone = notice.subtype != XFixesSetSelectionOwnerNotify || notice.owner == None;
            return true;
        }
        managerEvent = notice.selection == m_managerSelection;
        if (!managerEvent)
            return false;
    } else if (event.type == PropertyNotify) {
        if (event.xproperty.window != m_root)
            return false;
        if (event.xproperty.atom != m_checkProperty)
            return true; // the root's other properties tell nothing here
        managerEvent = true;
    } else if (event.type == DestroyNotify && m_watchedCheck && event.xdestroywindow.window == m_watchedCheck) {
        m_watchedCheck = 0;
        managerEvent = true;
    } else if (ChildOfRoot(event, m_root)) {
        // The root's children are the watch's alone (the launcher's windows tell of themselves by their own).
        if (!MayTellOfRedirectingManager(event))
            return true;
        managerEvent = true;
    }
    if (!managerEvent)
        return false;
    const unsigned long before = m_manager;
    ReadManager();
    change.manager = m_manager != before;
    return true;
}

} // namespace gui
