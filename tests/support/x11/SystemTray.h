#pragma once
// The system tray of a player's desktop as the tests see it: whoever owns _NET_SYSTEM_TRAY_S0 (a window manager's
// taskbar, a panel, a tray program), the icons a program has docked there or left on the desktop, and the tray
// programs a test starts and ends itself. A window's program is found through the X-Resource extension, so a test
// can tell a launcher's windows from the tray's own. Xlib stays out of this header.
#include "platform/gui/window/WinDefs.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace testsupport {

class DesktopProcess;
class TestSessionBus;

// The process of the X client that made `window`; 0 when the server does not tell (or the window is gone).
pid_t ClientPid(_XDisplay* display, unsigned long window);
// The window owning _NET_SYSTEM_TRAY_S0 (screen 0); 0 when no tray runs.
unsigned long TrayOwner(_XDisplay* display);
// The icon windows of process `pid` docked in the tray now: shown, carrying _XEMBED_INFO, held inside a window of
// the tray's program and never taken in by the window manager (no WM_STATE).
std::vector<unsigned long> DockedIcons(_XDisplay* display, pid_t pid);
// The icon-like windows of process `pid` shown outside a tray: carrying _XEMBED_INFO or of the tray icons' size
// (24 x 24), standing on the root window or taken in by the window manager as a window of their own.
std::vector<unsigned long> IconsLeftOnTheDesktop(_XDisplay* display, pid_t pid);
// The window a window stands in (the root window for a top-level one); None when it is gone.
unsigned long ParentOf(_XDisplay* display, unsigned long window);
// A window property's 32-bit values of `type` (an atom); empty when it is missing.
std::vector<unsigned long> WindowLongs(_XDisplay* display, unsigned long window, const char* property,
                                       unsigned long type);
// A window's own place on the screen; empty when it is gone.
RECT PlaceOnScreen(_XDisplay* display, unsigned long window);
// The screen point in the middle of a window.
POINT CentreOnScreen(_XDisplay* display, unsigned long window);

// A tray of its own that a desktop without one runs: trayer (a small stand-alone tray, as players add to a bare
// window manager) or Xfce's panel (its task list and its status tray, on a session bus of its own).
enum class TrayProgramKind { Trayer, XfcePanel };
const char* NameOf(TrayProgramKind kind);
const char* PackageOf(TrayProgramKind kind);

class TestTrayProgram {
public:
    // Starts the program on the display and waits up to 30 s until it owns the tray selection; Running() is false
    // when it is missing or never took it.
    TestTrayProgram(const std::string& display, TrayProgramKind kind);
    ~TestTrayProgram(); // kills what still runs of it
    TestTrayProgram(const TestTrayProgram&) = delete;
    TestTrayProgram& operator=(const TestTrayProgram&) = delete;

    bool Running() const { return m_running; }
    // Ends it by SIGTERM, as a session's end or a player's kill does, and waits up to 10 s until it has gone and let
    // the tray go; false when it did not (it is killed then).
    bool End();
    std::string Output() const;
    static bool Installed(TrayProgramKind kind);

private:
    std::string m_display;
    TempDir m_folder;
    std::unique_ptr<TestSessionBus> m_bus;
    std::unique_ptr<DesktopProcess> m_process;
    bool m_running = false;
};

} // namespace testsupport
