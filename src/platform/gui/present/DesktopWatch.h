#pragma once
// Follows the programs that make up the desktop for as long as the launcher runs: the compositing manager (the
// owner of the _NET_WM_CM_S<screen> selection), the window manager (RunningWindowManager) and the system tray (the
// owner of _NET_SYSTEM_TRAY_S<screen>). Desktops change
// under a running program: a manager crashes or quits, a new one replaces it, a compositor is switched off for a
// full-screen game or starts after the launcher, a panel with the tray is restarted or ends with its manager.
// The XFixes extension tells of every change of the selections' owners; the root window's _NET_SUPPORTING_WM_CHECK and
// the destruction of the check window tell of managers that hold no selection. A manager that announces itself
// neither way (twm, xmonad) is known only by its hold on the root's SubstructureRedirect, which no event tells of:
// while no manager or only such a one runs, the root's children are watched, and the manager is asked for again
// when a window is mapped (the launcher's own too, so it is asked whenever the launcher shows a window), when one
// is handed back to the root or destroyed (a reparenting manager that ends takes its frames with it), and when a
// window of another program is moved while none runs (a manager starting up takes in the windows there).
struct _XDisplay;
union _XEvent;

namespace gui {

class DesktopWatch {
public:
    // Asks for the events and reads the desktop as it is now. The display must be locked (or not yet shared).
    DesktopWatch(_XDisplay* display, int screen);
    DesktopWatch(const DesktopWatch&) = delete;
    DesktopWatch& operator=(const DesktopWatch&) = delete;

    // What an event changed.
    struct Change {
        bool compositor = false; // a compositing manager came or went
        bool manager = false;    // a window manager came, went or was replaced
        bool trayGone = false;   // the system tray's owner went, and no other took it
    };
    // Reads an event of the watch and tells what it changed; false for an event that is not the watch's. Called
    // by the presenter's input thread with the display locked.
    bool Handle(const _XEvent& event, Change& change);

    // Asks for the window manager once more as a change it told of has settled: a manager that ends holds the
    // root's redirect until the server has closed its connection, which may come after the last of its windows
    // went. Called with the display locked.
    void Settle() { ReadManager(); }

    bool Compositing() const { return m_compositing; }
    // The running window manager as RunningWindowManager names it (the root window for one known only by its
    // redirect); 0 for none.
    unsigned long Manager() const { return m_manager; }

private:
    void ReadManager();
    // Whether an event of the root's children may come from a manager without a window of its own coming or going.
    bool MayTellOfRedirectingManager(const _XEvent& event) const;
    _XDisplay* m_display;
    int m_screen;
    unsigned long m_root;
    unsigned long m_compositorSelection, m_managerSelection, m_traySelection, m_checkProperty;
    int m_fixesEvent = -1; // XFixes' first event number; -1 without the extension
    bool m_compositing = false;
    unsigned long m_manager = 0;
    unsigned long m_watchedCheck = 0; // the check window whose destruction is watched
};

} // namespace gui
