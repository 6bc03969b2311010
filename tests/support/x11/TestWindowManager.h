#pragma once
// A real window manager for tests under Xvfb, one of those players run, started on the test's display: ready once
// it manages windows (it has taken the screen, and has put a window the test mapped in a frame of its own, or given
// it a WM_STATE where it makes no frames); stopped
// by its pid, with everything it started, when this goes. Each runs on a configuration of its own in a folder of
// its own, never the user's.
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace testsupport {

class DesktopProcess;
class TestSessionBus;

enum class WindowManagerKind {
    Openbox,          // openbox: a small EWMH manager, as LXDE and LXQt run it
    Xfwm4,            // Xfce's manager with its compositor off (it keeps its settings behind a session bus)
    Xfwm4Compositing, // the same with its compositor on
    Metacity,         // GNOME Flashback's manager, compositing as it does by default
    IceWM,            // with its taskbar and the system tray in it
    Fluxbox,          // with its toolbar's task list and system tray; it has no way to replace another manager
    I3,               // the tiling manager on Debian's configuration, its bar (i3bar, with a system tray) too
    Bspwm,            // a tiling manager without frames; the windows of a desktop the player leaves go iconic
    Awesome,          // a tiling manager with tags as desktops and a bar with a system tray; its windows float
                      // here, as a player's dialogs do, with the border of its default theme
    Pekwm,            // a small manager with window groups and no taskbar
    Fvwm,             // frames every window with a title bar and borders, whatever the window asks
    Cwm,              // a manager without frames: it gives windows an X border of its own
    Jwm,              // with its own tray along the bottom, holding a task list
    Spectrwm,         // a tiling manager that reparents what it tiles; windows of a fixed size float
    Notion,           // a tiling manager on its default configuration: windows in tile frames, full screen on Super+Q
    Afterstep,        // on its default configuration; it leaves a window shown when its program asks to minimise it
    // Managers that announce themselves neither by EWMH nor by WM_S0: known only by their hold on the root's
    // SubstructureRedirect. They keep no _NET_CLIENT_LIST and no taskbar.
    Xmonad, // the tiling manager on its built-in configuration (no compile): it floats windows of a fixed size
    Twm,    // X.Org's own manager, its icon manager showing; it cannot replace another manager
    // The tests' own plain stacking manager: no frames, no EWMH transients; it raises and focuses the window clicked.
    RaisesOnClick,
    // The same, but a window that asks for decorations, and a program's box of its own (a dialog in the taskbar)
    // whatever it asks, goes in a frame with a title bar, and every new window gets the keyboard; the other windows
    // that ask for no decorations stay unframed.
    FramesBoxes,
    // The same, but every window goes in a bare frame, whose stacking the manager keeps to itself (a window's own
    // request to be raised is not done), and a click passes on to the window at once: the clicked window's frame is
    // raised only once the button is let go, and then the window gets the keyboard.
    RaisesAtRelease,
};

// How a test names the manager, and the Debian package it comes in.
const char* NameOf(WindowManagerKind kind);
const char* PackageOf(WindowManagerKind kind);

// The entries of twm's icon manager, top first: one for each window it manages that is transient for none, in
// which the player clicks to minimise or restore it.
std::vector<unsigned long> TwmIconManagerEntries(_XDisplay* display);

// The test as the window manager: a connection of its own to `display` that names itself by EWMH's check window and
// takes the root window's SubstructureRedirect, so that the windows' maps and other requests come to the test to
// answer. Null when the display does not open.
_XDisplay* OpenScriptedManager(const std::string& display);

class TestWindowManager {
public:
    // Starts openbox, as TestWindowManager(display, WindowManagerKind::Openbox, replace).
    explicit TestWindowManager(const std::string& display, bool replace = false);
    // Starts the manager and waits until it manages the screen; Running() is false when it is missing or never
    // came up. With `replace` it takes the screen over from the manager running there (its --replace), which then
    // ends by itself; fluxbox and twm cannot (Running() stays false), xmonad only from a manager that owns WM_S0.
    TestWindowManager(const std::string& display, WindowManagerKind kind, bool replace = false);
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

    bool Running() const { return m_running; }
    WindowManagerKind Kind() const { return m_kind; }
    // Asks the manager to quit as a player's log-out does (openbox --exit, i3-msg exit, fluxbox-remote Exit, else
    // SIGTERM, which the others take as a request to quit) and waits up to 10 s for it to let the screen go (its
    // windows handed back); false when it did not. Then reaped as Reap does.
    bool Quit();
    // Waits up to 2 s for a manager that has let the screen go (quit, or replaced by another) to end, and kills it
    // when it does not: openbox at times hangs in its own clean-up after that, on a lock it already holds.
    void Reap();
    // Kills the manager at once (SIGKILL), as a crash ends it: it leaves its windows and properties behind.
    void Kill();
    // Whether its process has ended (quit, killed, or replaced by another manager).
    bool Ended();
    // What the manager wrote to its output, for failure messages.
    std::string Output() const;

    // Whether openbox is installed (tests skip without it).
    static bool Installed();
    // Whether the manager's program (and what it needs to run) is installed.
    static bool Installed(WindowManagerKind kind);
    // Whether it can take the screen over from a running manager.
    static bool CanReplace(WindowManagerKind kind);
    // Whether it has a system tray of its own (icewm's taskbar, fluxbox's toolbar, i3's bar, awesome's bar).
    static bool HasOwnTray(WindowManagerKind kind);
    // Whether it minimises windows (i3, bspwm and spectrwm take no minimise from a taskbar: they leave them where
    // they are; afterstep takes none from a program).
    static bool Minimises(WindowManagerKind kind);
    // Whether it announces itself by EWMH (a check window, _NET_CLIENT_LIST and the other lists of the root).
    static bool Ewmh(WindowManagerKind kind);

private:
    std::string m_display;
    WindowManagerKind m_kind;
    TempDir m_folder; // its configuration, its output, its session bus's socket
    std::unique_ptr<TestSessionBus> m_bus;
    std::unique_ptr<DesktopProcess> m_process;
    bool m_running = false;
};

} // namespace testsupport
