#pragma once
// The launcher's top-level X windows as a window manager sees them. With a manager running, each top-level
// window is an ordinary managed window without the manager's decorations: it carries its text as its title,
// its class and process, WM_DELETE_WINDOW, the input hint and one window group; an owned window is a dialog
// kept over its owner (WM_TRANSIENT_FOR) and out of the taskbar, a modal run's box without owner a dialog kept over
// the window it opened over, with a taskbar entry of its own. What the manager does to a window (moves it,
// iconifies or restores it, gives it the keyboard, asks it to close) is read back from its events. Without a manager
// none of this is used: the presenter keeps its override-redirect windows.
#include "platform/gui/window/Wnd.h"

#include <map>
#include <optional>
#include <string>

struct _XDisplay;
union _XEvent;

namespace gui {

// The window manager running on the screen. Named by a window of its own where it has one: the live
// _NET_SUPPORTING_WM_CHECK window (EwmhWindowManager), else the owner of the WM_S<screen> selection; else the root
// window when some client holds the root's SubstructureRedirect, as every manager must (twm and xmonad announce
// themselves neither way); 0 when no manager runs. The display is locked by the caller.
unsigned long RunningWindowManager(_XDisplay* display, int screen);
// The live window _NET_SUPPORTING_WM_CHECK names (it names itself): an EWMH manager runs and its hints on the root
// window (_NET_SUPPORTED) are its own; 0 otherwise. A check window left behind by a manager that crashed names
// none; its X error is trapped.
unsigned long EwmhWindowManager(_XDisplay* display, int screen);
// Whether the input focus is with no program's window: None, PointerRoot, the root, or a window of the manager's
// own, where a manager parks the keyboard it gives to no window (xfwm4 does, on the window that names it).
bool KeyboardWithNoProgram(_XDisplay* display, int screen, unsigned long focus);

// The desktop the player is on (the root's _NET_CURRENT_DESKTOP) when the window is on another one (its
// _NET_WM_DESKTOP); nothing when it is on the player's, on every desktop, or the manager keeps no desktops.
std::optional<unsigned long> PlayersDesktopWhenAway(_XDisplay* display, unsigned long window);

// Tool tips and drop-down lists stay override-redirect under a manager, as menus do: they must not take the focus
// or a place in the manager's lists.
bool StaysUnmanaged(const CWnd& topLevel);

// What a managed window tells the manager that can change while it lives.
struct ManagedLook {
    std::wstring title;
    unsigned long transientFor = 0; // the owner's X window; 0 for none
    bool dialog = false;            // _NET_WM_WINDOW_TYPE_DIALOG, else _NORMAL
    bool inTaskbar = true;          // without _NET_WM_STATE_SKIP_TASKBAR
    bool operator==(const ManagedLook&) const = default;
};
// A window's look: a window shown over another (`overWindow`: its owner's X window, else that of the window its modal
// run stands over; 0 for none) is a dialog transient for it; the taskbar shows an unowned window unless it is a tool
// window, and any window marked as an application window.
ManagedLook LookOf(const CWnd& topLevel, unsigned long overWindow);

// What a manager's event asks of the window layer.
struct ManagerReport {
    // (Nothing, not None: Xlib's None macro would break the enum wherever Xlib's headers come first.)
    enum class Kind { Nothing, Moved, Mapped, Focused, Iconic, Normal, Close };
    Kind kind = Kind::Nothing;
    POINT position{}; // Moved: the top left corner of the window's inside on the screen
};

class ManagedWindows {
public:
    // Interns the atoms and makes the window group's leader (an unmapped window of its own).
    ManagedWindows(_XDisplay* display, int screen);
    ~ManagedWindows();
    ManagedWindows(const ManagedWindows&) = delete;
    ManagedWindows& operator=(const ManagedWindows&) = delete;

    // The event mask a managed window adds to the presenter's: its place, its parent, its properties and the
    // keyboard focus.
    static long EventMask();
    // What is set once when the X window is made: its class, process, protocols, group and no decorations.
    void SetUp(unsigned long window) const;
    // Tells the manager the window's title, owner, type and taskbar entry. A withdrawn window carries its state
    // for the manager to read at the map (managers drop it at every withdrawal); a mapped one asks for it.
    void SetLook(unsigned long window, const ManagedLook& look, bool mapped) const;
    // The place and size the window layer gave the window (WM_NORMAL_HINTS): the manager keeps the window there,
    // and at that size, as no window of the launcher is resized by the manager (minimum = maximum); a tiling
    // manager floats such a window rather than fit it into a tile. Set before the window is mapped or resized.
    void SetPlacement(unsigned long window, POINT position, SIZE size) const;
    // Asks the manager to have the window's inside at `position` (and of `size`, when given), where the window
    // layer places it: a border the manager drew on the window (xmonad) stands around that place.
    void Place(unsigned long window, POINT position, const SIZE* size = nullptr) const;
    // WM_HINTS with the state the manager is to give the window when it maps it: shown, or minimised (iconic).
    void SetInitialState(unsigned long window, bool iconic) const;
    // _NET_WM_USER_TIME: the X time of the user's last action that led to the window.
    void SetUserTime(unsigned long window, unsigned long time) const;
    // Whether the event is one of those the manager's doings come as (not input).
    static bool IsManagerEvent(const _XEvent& event);
    // Reads a manager's event of one of the presenter's managed windows. The display is locked by the caller.
    ManagerReport Read(_XEvent& event);

private:
    bool Iconic(unsigned long window) const;
    // Follows the border a manager without frames gave the window; false while the notice tells of a passing
    // place, the window being fitted to its place and size again.
    bool FollowBorder(const _XEvent& event);
    _XDisplay* m_display;
    unsigned long m_root;
    unsigned long m_leader = 0;
    // What a manager without frames did to each window's border (used with the display locked): the border it
    // has (none until the manager gives one), and while the window is asked to fit its place and size to it, the
    // place of its outer corner and the size asked, and how many notices may still come before the manager has
    // done so.
    struct BorderFit {
        int border = 0;
        POINT corner{};
        SIZE size{};
        int noticesLeft = 0;
    };
    std::map<unsigned long, BorderFit> m_borders;
    unsigned long m_wmProtocols, m_wmDeleteWindow, m_wmState, m_wmClientLeader, m_utf8String, m_netWmName, m_netWmPid,
        m_netWmUserTime, m_netWmState, m_netWmStateHidden, m_netWmStateSkipTaskbar, m_netWmWindowType,
        m_netWmTypeNormal, m_netWmTypeDialog, m_motifWmHints;
};

} // namespace gui
