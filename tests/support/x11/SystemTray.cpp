/*
 * Finds a process's tray icons by walking the X window tree, and runs a real tray program for them
 * to dock in. An icon's place is judged by who owns the windows around it: the X server's own
 * record of each client's process id is compared with that of the tray selection's owner. The tray
 * program counts as running once the selection has a new owner, and as ended once its process is
 * gone and the selection is free.
 */
#include "support/x11/SystemTray.h"

#include "support/WaitUntil.h"
#include "support/x11/DesktopProcess.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <csignal>
#include <functional>

namespace testsupport {

namespace {

// A window of exactly this width and height passes for an icon even without _XEMBED_INFO.
constexpr int kIconSize = 24;

// Asks for zero items, so no content is fetched: the type alone tells, being None when the
// property is absent. A failed read counts as absent.
bool HasProperty(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 0, False,
                                         AnyPropertyType, &type, &format, &count, &after, &data) == Success;
    if (data)
        XFree(data);
    return read && type != None;
}

// Calls `visit` with every shown window below the root window (not the root window's own children, which are
// the managers' frames or windows nobody manages, unless `topLevels`), depth first.
void ForEachShownWindow(Display* display, bool topLevels,
                        const std::function<void(Window, const XWindowAttributes&)>& visit) {
    const std::function<void(Window, bool)> walk = [&](Window window, bool isTopLevel) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return;
        // Copied so that Xlib's list is freed before the recursion goes deeper.
        const std::vector<Window> below(children, children + count);
        if (children)
            XFree(children);
        for (Window child : below) {
            XWindowAttributes attributes;
            // A window that is gone or not viewable is skipped with all below it, as nothing
            // inside an unmapped window can be seen.
            if (!XGetWindowAttributes(display, child, &attributes) || attributes.map_state != IsViewable)
                continue;
            // isTopLevel is true just for the root's children; even when these are not visited,
            // the walk goes on into them.
            if (!isTopLevel || topLevels)
                visit(child, attributes);
            walk(child, false);
        }
    };
    walk(DefaultRootWindow(display), true);
}

// Whether a window of process `pid` holds `window`.
bool HeldByProcess(Display* display, Window window, pid_t pid) {
    const Window root = DefaultRootWindow(display);
    // Starts at the parent, so the window's own process does not count. A window that vanishes on
    // the way makes ParentOf give None, which ends the climb.
    for (Window above = ParentOf(display, window); above != None && above != root; above = ParentOf(display, above))
        if (ClientPid(display, above) == pid)
            return true;
    return false;
}

} // namespace

// Asks the server through the X-Resource extension, so it needs no property set by the program.
// Gives 0 when the process is unknown.
pid_t ClientPid(Display* display, unsigned long window) {
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    pid_t pid = 0;
    if (XResQueryClientIds(display, 1, &spec, &count, &ids) == Success) {
        for (long i = 0; i < count && pid <= 0; ++i)
            pid = XResGetClientPid(&ids[i]);
        XResClientIdsDestroy(count, ids);
    }
    return pid > 0 ? pid : 0;
}

unsigned long TrayOwner(Display* display) {
    return XGetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False));
}

// A docked icon is one of pid's windows with _XEMBED_INFO that lies inside a window of the tray's
// process and has no WM_STATE, the mark of a window that a window manager handles.
std::vector<unsigned long> DockedIcons(Display* display, pid_t pid) {
    const XErrorsIgnored ignored; // windows come and go while the tree is read
    std::vector<unsigned long> docked;
    const Window owner = TrayOwner(display);
    const pid_t tray = owner != None ? ClientPid(display, owner) : 0;
    // Without this, a tray id of 0 would match any enclosing window whose process is unknown.
    if (tray == 0)
        return docked;
    ForEachShownWindow(display, false, [&](Window window, const XWindowAttributes&) {
        if (HasProperty(display, window, "_XEMBED_INFO") && !HasProperty(display, window, "WM_STATE") &&
            ClientPid(display, window) == pid && HeldByProcess(display, window, tray))
            docked.push_back(window);
    });
    return docked;
}

// Looks for icons that ended up outside a tray. A 24 by 24 window directly on the root counts; so
// does one in a manager's frame, whose parent is not the root but which carries WM_STATE. An icon
// embedded in a tray has neither sign and is left out.
std::vector<unsigned long> IconsLeftOnTheDesktop(Display* display, pid_t pid) {
    const XErrorsIgnored ignored;
    std::vector<unsigned long> left;
    const Window root = DefaultRootWindow(display);
    ForEachShownWindow(display, true, [&](Window window, const XWindowAttributes& attributes) {
        const bool iconLike = (attributes.width == kIconSize && attributes.height == kIconSize) ||
                              HasProperty(display, window, "_XEMBED_INFO");
        if (iconLike && (ParentOf(display, window) == root || HasProperty(display, window, "WM_STATE")) &&
            ClientPid(display, window) == pid)
            left.push_back(window);
    });
    return left;
}

// None for the root itself and for a window that is gone.
unsigned long ParentOf(Display* display, unsigned long window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent;
}

// Empty when the property is missing, has another type or is not in 32-bit items. Xlib hands such
// items over as unsigned longs, 8 bytes each on 64-bit Linux, hence the cast. At most 4096 items
// are read.
std::vector<unsigned long> WindowLongs(Display* display, unsigned long window, const char* property,
                                       unsigned long type) {
    std::vector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

// The attributes give a position relative to the parent, so the origin is translated to the root.
// The size leaves out the window's border.
RECT PlaceOnScreen(Display* display, unsigned long window) {
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    return MakeRect(x, y, attributes.width, attributes.height);
}

// A 24 by 24 icon at (100, 700) gives (112, 712).
POINT CentreOnScreen(Display* display, unsigned long window) {
    const RECT place = PlaceOnScreen(display, window);
    return {place.left + place.Width() / 2, place.top + place.Height() / 2};
}

const char* NameOf(TrayProgramKind kind) {
    return kind == TrayProgramKind::Trayer ? "trayer" : "xfce4_panel";
}

const char* PackageOf(TrayProgramKind kind) {
    return kind == TrayProgramKind::Trayer ? "trayer" : "xfce4-panel";
}

// The panel also needs a session bus, which the constructor starts for it.
bool TestTrayProgram::Installed(TrayProgramKind kind) {
    return kind == TrayProgramKind::Trayer ? !FindProgram("trayer").empty()
                                           : !FindProgram("xfce4-panel").empty() && TestSessionBus::Installed();
}

// Each early return leaves the program not running.
TestTrayProgram::TestTrayProgram(const std::string& display, TrayProgramKind kind) : m_display(display) {
    if (!Installed(kind))
        return;
    const std::filesystem::path& folder = m_folder.path();
    // Its settings in its own folder; no accessibility bus (GTK would start one that outlives it).
    std::vector<std::string> env{"HOME=" + folder.string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                 "XDG_CACHE_HOME=" + (folder / "cache").string(), "NO_AT_BRIDGE=1"};
    std::vector<std::string> args;
    if (kind == TrayProgramKind::Trayer) {
        // Along the bottom at the left, as wide as its icons, out of the way of the launcher's windows.
        args = {"trayer", "--edge", "bottom", "--align", "left", "--widthtype", "request", "--height", "32"};
    } else {
        // Its default panels (Debian's /etc/xdg), with the task list at the top and the status tray in it; its
        // settings daemon comes up over the session bus.
        m_bus = std::make_unique<TestSessionBus>(folder);
        if (!m_bus->Running())
            return;
        env.push_back(m_bus->Variable());
        args = {"xfce4-panel"};
    }
    Display* probe = XOpenDisplay(display.c_str());
    if (!probe)
        return;
    // Remembered so that a tray already on the display is not taken for the new one.
    const Window before = TrayOwner(probe);
    m_process = std::make_unique<DesktopProcess>(args, display, folder / "output.txt", env);
    // The wait also stops when the process dies, so a failed start does not use up the whole time;
    // the check after it tells the two outcomes apart.
    m_running = m_process->Started() && WaitUntil([&] {
                    const Window owner = TrayOwner(probe);
                    return (owner != None && owner != before) || m_process->Ended();
                }) &&
                !m_process->Ended();
    XCloseDisplay(probe);
}

TestTrayProgram::~TestTrayProgram() {
    if (m_process)
        m_process->Kill();
}

// True when the process exits within 10 seconds of SIGTERM and the tray selection is then free
// within 10 more. If no connection can be opened, the exit alone decides.
bool TestTrayProgram::End() {
    if (!m_process)
        return false;
    Display* probe = XOpenDisplay(m_display.c_str());
    m_process->Signal(SIGTERM);
    const bool ended = m_process->EndsWithin(std::chrono::seconds(10)) &&
                       (!probe || WaitUntil([&] { return TrayOwner(probe) == None; }, std::chrono::seconds(10)));
    if (probe)
        XCloseDisplay(probe);
    m_process->Kill(); // its helpers (the panel's plugin processes, its settings daemon) with it
    m_running = false;
    return ended;
}

// Empty as long as the output file does not exist, as when the program was not started.
std::string TestTrayProgram::Output() const {
    return std::filesystem::exists(m_folder / "output.txt") ? ReadFile(m_folder / "output.txt") : std::string();
}

} // namespace testsupport
