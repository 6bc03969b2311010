#include "support/x11/TestWindowManager.h"

#include "support/WaitUntil.h"
#include "support/x11/DesktopProcess.h"
#include "support/x11/SystemTray.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {

namespace {

// How a manager tells that it has the screen.
enum class Announcement {
    Selection,   // it owns WM_S0
    CheckWindow, // only its _NET_SUPPORTING_WM_CHECK window names it (fluxbox)
    Redirect,    // by its hold on the root's SubstructureRedirect alone (WM_S0 too, once it replaced an owner)
};

// How each manager is started, replaces another and quits.
struct ManagerProgram {
    const char* name;
    const char* program;
    const char* package;
    const char* replace; // its option to take over the screen; null when it has none
    Announcement announcement;
    bool composites; // takes _NET_WM_CM_S0 too: it draws the screen from the windows' pictures
    bool frames;     // puts each window in a frame of its own (bspwm leaves them children of the root, xmonad draws
                     // a border on the window itself)
};

const ManagerProgram& ProgramOf(WindowManagerKind kind) {
    using enum Announcement;
    static const ManagerProgram programs[] = {
        {"openbox", "openbox", "openbox", "--replace", Selection, false, true},
        {"xfwm4", "xfwm4", "xfwm4", "--replace", Selection, false, true},
        {"xfwm4_compositing", "xfwm4", "xfwm4", "--replace", Selection, true, true},
        {"metacity", "metacity", "metacity", "--replace", Selection, true, true},
        {"icewm", "icewm", "icewm", "--replace", Selection, false, true},
        {"fluxbox", "fluxbox", "fluxbox", nullptr, CheckWindow, false, true},
        {"i3", "i3", "i3-wm", "--replace", Selection, false, true},
        {"bspwm", "bspwm", "bspwm", nullptr, CheckWindow, false, false},
        {"awesome", "awesome", "awesome", "--replace", CheckWindow, false, true},
        {"pekwm", "pekwm", "pekwm", "--replace", CheckWindow, false, true},
        {"fvwm", "fvwm", "fvwm", "-r", CheckWindow, false, true},
        {"cwm", "cwm", "cwm", nullptr, CheckWindow, false, false},
        {"jwm", "jwm", "jwm", nullptr, CheckWindow, false, true},
        {"spectrwm", "spectrwm", "spectrwm", nullptr, CheckWindow, false, true},
        {"notion", "notion", "notion", nullptr, CheckWindow, false, true},
        {"afterstep", "afterstep", "afterstep", nullptr, CheckWindow, false, true},
        // xmonad's --replace takes over only from a manager that owns WM_S0.
        {"xmonad", "xmonad", "xmonad", "--replace", Redirect, false, false},
        {"twm", "twm", "twm", nullptr, Redirect, false, true},
        {"raise_on_click", RAISE_ON_CLICK_WM_PATH, "(built with the tests)", nullptr, Redirect, false, false},
        {"frames_boxes", RAISE_ON_CLICK_WM_PATH, "(built with the tests)", nullptr, Redirect, false, true},
        {"raise_at_release", RAISE_ON_CLICK_WM_PATH, "(built with the tests)", nullptr, Redirect, false, true},
    };
    return programs[static_cast<int>(kind)];
}

// twm's configuration. twm reads no Motif hints: titles and borders are left off, as the launcher asks of every
// manager, so that a window's frame is the window's own place. Windows are placed where their hints say or at
// random, never by the player's pointer (an interactive placement grabs the server and stops every client); the
// icon manager lists minimised windows (nothing else shows them) and a click on an entry minimises or restores.
void WriteTwmConfiguration(const std::filesystem::path& file) {
    WriteFile(file, "TitleFont \"fixed\"\n"
                    "ResizeFont \"fixed\"\n"
                    "MenuFont \"fixed\"\n"
                    "IconFont \"fixed\"\n"
                    "IconManagerFont \"fixed\"\n"
                    "NoTitle\n"
                    "BorderWidth 0\n"
                    "RandomPlacement\n"
                    "UsePPosition \"on\"\n"
                    "NoGrabServer\n"
                    "ShowIconManager\n"
                    "IconifyByUnmapping\n"
                    "IconManagerGeometry \"=240x5+0+0\"\n"
                    "Button1 = : iconmgr : f.iconify\n");
}

// Fluxbox's files in the home folder it is given (it takes its resource file from there, and its style overlay
// only from there): its toolbar along the bottom with the task list and the system tray, commands from
// fluxbox-remote taken (its Exit is how it is asked to quit), and the wallpaper left alone ("unset"): without that
// it hands the style's wallpaper to fbsetbg, which without a wallpaper program pops up a message box about it over
// everything.
void WriteFluxboxConfiguration(const std::filesystem::path& home) {
    const std::filesystem::path folder = home / ".fluxbox";
    std::filesystem::create_directories(folder);
    WriteFile(folder / "overlay", "background: unset\n");
    WriteFile(folder / "keys", "");
    WriteFile(folder / "menu", "[begin] (fluxbox)\n[end]\n");
    WriteFile(folder / "apps", "");
    WriteFile(folder / "init", "session.configVersion: 13\n"
                               "session.screen0.allowRemoteActions: true\n"
                               "session.screen0.toolbar.visible: true\n"
                               "session.screen0.toolbar.placement: BottomCenter\n"
                               "session.screen0.toolbar.widthPercent: 100\n"
                               "session.screen0.toolbar.tools: iconbar, systemtray, clock\n"
                               "session.screen0.iconbar.mode: {static groups} (workspace)\n"
                               "session.screen0.workspaces: 1\n"
                               "session.styleFile: /usr/share/fluxbox/styles/Squared_for_Debian\n");
}

// Debian's i3 configuration as a player's first start of i3 has it, less the programs it starts: the first-run
// wizard (it pops up a window over everything and takes the keyboard to ask for a modifier key), the desktop's
// autostart entries (dex), the screen locker (xss-lock) and the network applet (nm-applet, which would dock in the
// tray). Its bar stays: i3bar along the bottom with i3status and a system tray.
bool WriteI3Configuration(const std::filesystem::path& folder) {
    std::ifstream debian("/etc/i3/config");
    if (!debian)
        return false;
    std::ostringstream kept;
    for (std::string line; std::getline(debian, line);)
        if (!line.starts_with("exec "))
            kept << line << '\n';
    WriteFile(folder / "i3.conf", kept.str());
    return true;
}

// bspwm's start-up script, which names its desktops (it has one per monitor without it) and gives windows no
// border: bspwm draws its border as the window's own X border, which moves the content by its width and ignores
// the launcher's asking for no decorations. Its command socket is in the test's folder (bspc, run by the script,
// finds it by the same variable).
void WriteBspwmConfiguration(const std::filesystem::path& folder) {
    const std::filesystem::path script = folder / "bspwmrc";
    WriteFile(script, "#!/bin/sh\nbspc monitor -d one two three\nbspc config border_width 0\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

// awesome's configuration: three tags, every window floating where it asks to be and focused as it comes, with
// the border of the default theme (as the default configuration's rules give them), and a bar along the bottom
// holding only the system tray; activation requests go to awesome's own handler (awful.ewmh).
void WriteAwesomeConfiguration(const std::filesystem::path& folder) {
    WriteFile(folder / "rc.lua", "local awful = require(\"awful\")\n"
                                 "local beautiful = require(\"beautiful\")\n"
                                 "local gears = require(\"gears\")\n"
                                 "local wibox = require(\"wibox\")\n"
                                 "require(\"awful.autofocus\")\n"
                                 "beautiful.init(gears.filesystem.get_themes_dir() .. \"default/theme.lua\")\n"
                                 "awful.layout.layouts = { awful.layout.suit.floating }\n"
                                 "awful.screen.connect_for_each_screen(function(s)\n"
                                 "    awful.tag({ \"1\", \"2\", \"3\" }, s, awful.layout.suit.floating)\n"
                                 "    local bar = awful.wibar({ position = \"bottom\", screen = s })\n"
                                 "    bar:setup({ layout = wibox.layout.align.horizontal, nil, nil,\n"
                                 "                wibox.widget.systray() })\n"
                                 "end)\n"
                                 "awful.rules.rules = {\n"
                                 "    { rule = { }, properties = { border_width = beautiful.border_width,\n"
                                 "                                 focus = awful.client.focus.filter, raise = true,\n"
                                 "                                 screen = awful.screen.preferred } },\n"
                                 "}\n");
}

// fvwm's configuration: what it does without one (every window in a frame with a title bar and borders), with
// the keyboard going where the player clicks rather than following the pointer across the screen, one page to its
// desktop, so that a pointer at the screen's edge does not scroll to another, and windows moved whole rather than
// as an outline: fvwm grabs the X server while it draws an outline, which holds the test's own input back.
void WriteFvwmConfiguration(const std::filesystem::path& folder) {
    // Alt+F9 iconifies the window with the keyboard, as the button of its title bar does (and as icewm's key does).
    WriteFile(folder / "fvwm.conf", "Style * ClickToFocus\n"
                                    "DesktopSize 1x1\n"
                                    "EdgeScroll 0 0\n"
                                    "OpaqueMoveSize unlimited\n"
                                    "Key F9 A M Iconify\n");
}

// cwm's configuration: none of the player's (it reads ~/.cwmrc otherwise), its defaults as they are.
void WriteCwmConfiguration(const std::filesystem::path& folder) {
    WriteFile(folder / "cwmrc", "");
}

// jwm's configuration: its tray along the bottom of the screen with a task list (jwm's taskbar) and a dock, one
// desktop, the keyboard where the player clicks.
void WriteJwmConfiguration(const std::filesystem::path& folder) {
    WriteFile(folder / "jwmrc", "<?xml version=\"1.0\"?>\n"
                                "<JWM>\n"
                                "  <Tray x=\"0\" y=\"-1\" autohide=\"off\"><TaskList maxwidth=\"256\"/><Dock/></Tray>\n"
                                "  <Desktops width=\"1\" height=\"1\"/>\n"
                                "  <FocusModel>click</FocusModel>\n"
                                "</JWM>\n");
}

// spectrwm's configuration: its defaults (the bar along the top, new windows tiled) rather than /etc's, with the
// launcher's program (as the tests name it) floating where it asks to be, and no border: spectrwm draws it in its
// frame around the window, which would make the frame larger than the window. spectrwm tiles a window of a fixed
// size (WM_NORMAL_HINTS minimum = maximum) like any other: only a quirk of the player's makes it float.
void WriteSpectrwmConfiguration(const std::filesystem::path& folder) {
    WriteFile(folder / "spectrwm.conf", "border_width = 0\n"
                                        "quirk[Vudazezore\\.exe] = FLOAT + ANYWHERE\n");
}

// Whether a client holds the root's SubstructureRedirect: asking for it fails then (BadAccess). The server is
// grabbed while the test holds it, so that a manager starting meanwhile never finds it taken.
int g_redirectError = 0;
bool RedirectTaken(Display* display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes))
        return false;
    XSync(display, False);
    g_redirectError = 0;
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        if (!g_redirectError)
            g_redirectError = error->error_code;
        return 0;
    });
    XGrabServer(display);
    XSelectInput(display, root, attributes.your_event_mask | SubstructureRedirectMask);
    XSelectInput(display, root, attributes.your_event_mask);
    XUngrabServer(display);
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_redirectError == BadAccess;
}

// The window that owns WM_S0, or the live window named by _NET_SUPPORTING_WM_CHECK, or the root window for a
// manager known by its redirect alone (then WM_S0's owner once it has one); None when no manager runs.
Window ManagerWindow(Display* display, Announcement announcement) {
    const Window root = DefaultRootWindow(display);
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False));
    if (announcement == Announcement::Selection)
        return owner;
    if (announcement == Announcement::Redirect)
        return owner != None ? owner : RedirectTaken(display) ? root : None;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window check = None;
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        check = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    if (data)
        XFree(data);
    XWindowAttributes attributes;
    return check != None && XGetWindowAttributes(display, check, &attributes) ? check : None;
}

// Whether the manager lists the window among those it manages (_NET_CLIENT_LIST).
bool Listed(Display* display, Window window) {
    return std::ranges::count(WindowLongs(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW),
                              window) != 0;
}

// Whether the window has a WM_STATE: a manager has taken it in.
bool HasWmState(Display* display, Window window) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    return count > 0;
}

// The children of a window, bottom first.
std::vector<Window> ChildrenOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

} // namespace

Display* OpenScriptedManager(const std::string& display) {
    Display* manager = XOpenDisplay(display.c_str());
    if (!manager)
        return nullptr;
    const Window root = DefaultRootWindow(manager);
    const Window check = XCreateSimpleWindow(manager, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom named = XInternAtom(manager, "_NET_SUPPORTING_WM_CHECK", False);
    for (const Window on : {check, root})
        XChangeProperty(manager, on, named, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    XSelectInput(manager, root, SubstructureRedirectMask);
    XSync(manager, False);
    return manager;
}

std::vector<unsigned long> TwmIconManagerEntries(Display* display) {
    const XErrorsIgnored ignored; // twm's windows may go while they are read
    // The icon manager is a client of twm's own, in a frame of twm's at the root.
    for (Window frame : ChildrenOf(display, DefaultRootWindow(display)))
        for (Window client : ChildrenOf(display, frame)) {
            char* name = nullptr;
            const bool iconManager = XFetchName(display, client, &name) && std::string(name) == "TWM Icon Manager";
            if (name)
                XFree(name);
            if (!iconManager)
                continue;
            std::vector<unsigned long> entries;
            for (Window entry : ChildrenOf(display, client)) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, entry, &attributes) && attributes.map_state == IsViewable)
                    entries.push_back(entry);
            }
            std::sort(entries.begin(), entries.end(), [&](unsigned long a, unsigned long b) {
                XWindowAttributes first, second;
                XGetWindowAttributes(display, a, &first);
                XGetWindowAttributes(display, b, &second);
                return first.y < second.y;
            });
            return entries;
        }
    return {};
}

const char* NameOf(WindowManagerKind kind) {
    return ProgramOf(kind).name;
}

const char* PackageOf(WindowManagerKind kind) {
    return ProgramOf(kind).package;
}

bool TestWindowManager::Installed() {
    return Installed(WindowManagerKind::Openbox);
}

bool TestWindowManager::Installed(WindowManagerKind kind) {
    const bool needsBus = kind == WindowManagerKind::Xfwm4 || kind == WindowManagerKind::Xfwm4Compositing;
    return !FindProgram(ProgramOf(kind).program).empty() && (!needsBus || TestSessionBus::Installed());
}

bool TestWindowManager::CanReplace(WindowManagerKind kind) {
    return ProgramOf(kind).replace != nullptr;
}

bool TestWindowManager::HasOwnTray(WindowManagerKind kind) {
    return kind == WindowManagerKind::IceWM || kind == WindowManagerKind::Fluxbox || kind == WindowManagerKind::I3 ||
           kind == WindowManagerKind::Awesome;
}

bool TestWindowManager::Minimises(WindowManagerKind kind) {
    return kind != WindowManagerKind::I3 && kind != WindowManagerKind::Bspwm && kind != WindowManagerKind::Spectrwm &&
           kind != WindowManagerKind::Xmonad && kind != WindowManagerKind::Afterstep;
}

bool TestWindowManager::Ewmh(WindowManagerKind kind) {
    return ProgramOf(kind).announcement != Announcement::Redirect;
}

TestWindowManager::TestWindowManager(const std::string& display, bool replace)
    : TestWindowManager(display, WindowManagerKind::Openbox, replace) {}

TestWindowManager::TestWindowManager(const std::string& display, WindowManagerKind kind, bool replace)
    : m_display(display), m_kind(kind) {
    const ManagerProgram& manager = ProgramOf(kind);
    if (!Installed(kind) || (replace && !manager.replace))
        return;
    // Its settings and caches in its own folder; no accessibility bus (GTK would start one that outlives it).
    const std::filesystem::path& folder = m_folder.path();
    std::vector<std::string> env{"HOME=" + folder.string(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                 "XDG_CACHE_HOME=" + (folder / "cache").string(), "NO_AT_BRIDGE=1"};
    std::vector<std::string> args{manager.program};
    switch (kind) {
    case WindowManagerKind::Openbox:
    case WindowManagerKind::Metacity:
        args.push_back("--sm-disable");
        break;
    case WindowManagerKind::Xfwm4:
    case WindowManagerKind::Xfwm4Compositing:
        // Without its settings daemon (reached over the session bus) xfwm4 finds no settings and ends.
        m_bus = std::make_unique<TestSessionBus>(folder);
        if (!m_bus->Running())
            return;
        env.push_back(m_bus->Variable());
        args.push_back(kind == WindowManagerKind::Xfwm4 ? "--compositor=off" : "--compositor=on");
        break;
    case WindowManagerKind::IceWM:
        // Its own preferences folder, empty: the taskbar with the tray as icewm has them by default.
        env.push_back("ICEWM_PRIVCFG=" + (folder / "icewm").string());
        break;
    case WindowManagerKind::Fluxbox:
        WriteFluxboxConfiguration(folder);
        break;
    case WindowManagerKind::I3:
        if (!WriteI3Configuration(folder))
            return;
        args.insert(args.end(), {"-c", (folder / "i3.conf").string()});
        break;
    case WindowManagerKind::Bspwm:
        WriteBspwmConfiguration(folder);
        env.push_back("BSPWM_SOCKET=" + (folder / "bspwm.sock").string());
        args.insert(args.end(), {"-c", (folder / "bspwmrc").string()});
        break;
    case WindowManagerKind::Awesome:
        WriteAwesomeConfiguration(folder);
        args.insert(args.end(), {"-c", (folder / "rc.lua").string()});
        break;
    case WindowManagerKind::Pekwm:
        // pekwm copies its default configuration into ~/.pekwm (the test's folder) on its first start.
        break;
    case WindowManagerKind::Fvwm:
        WriteFvwmConfiguration(folder);
        args.insert(args.end(), {"-f", (folder / "fvwm.conf").string()});
        break;
    case WindowManagerKind::Cwm:
        WriteCwmConfiguration(folder);
        args.insert(args.end(), {"-c", (folder / "cwmrc").string()});
        break;
    case WindowManagerKind::Jwm:
        WriteJwmConfiguration(folder);
        args.insert(args.end(), {"-f", (folder / "jwmrc").string()});
        break;
    case WindowManagerKind::Spectrwm:
        WriteSpectrwmConfiguration(folder);
        args.insert(args.end(), {"-c", (folder / "spectrwm.conf").string()});
        break;
    case WindowManagerKind::Notion:
        // Its default configuration (/etc/X11/notion): nothing of the player's is in the home folder given.
    case WindowManagerKind::Afterstep:
        // Its default configuration: the home folder given holds none of the player's.
        break;
    case WindowManagerKind::Xmonad:
        // Without a configuration of its own in the home folder given (nothing there) it runs its built-in one.
        break;
    case WindowManagerKind::Twm:
        WriteTwmConfiguration(folder / "twmrc");
        args.insert(args.end(), {"-f", (folder / "twmrc").string()});
        break;
    case WindowManagerKind::RaisesOnClick:
        break;
    case WindowManagerKind::FramesBoxes:
        args.push_back("--frame-boxes");
        break;
    case WindowManagerKind::RaisesAtRelease:
        args.push_back("--raise-at-release");
        break;
    }
    if (replace)
        args.push_back(manager.replace);

    Display* probe = XOpenDisplay(display.c_str());
    if (!probe)
        return;
    // The manager replaced may destroy its windows between two looks at them.
    const XErrorsIgnored ignored;
    const Window before = ManagerWindow(probe, manager.announcement);
    m_process = std::make_unique<DesktopProcess>(args, display, folder / "output.txt", env);
    // A manager that replaces another takes the selection first and waits for the other to destroy its selection
    // window as it goes; until then the other may still put a window in a frame of its own.
    const auto tookOver = [&] {
        const Window now = ManagerWindow(probe, manager.announcement);
        XWindowAttributes attributes;
        return now != None && now != before && (before == None || !XGetWindowAttributes(probe, before, &attributes));
    };
    // Holding the screen is not yet managing: a window mapped while a manager still starts up may stay unmapped for
    // good. Ready once it has put a window of the test's own in a frame, or, where it makes no frames, given it a
    // WM_STATE or listed it (the map is asked again until then).
    const Window root = DefaultRootWindow(probe);
    const Window sample = XCreateSimpleWindow(probe, root, 0, 0, 8, 8, 0, 0, 0);
    // Placed by its program, as the launcher's windows are: a manager that has the player place other windows with
    // the pointer (afterstep) would leave it waiting for that.
    XSizeHints placed{};
    placed.flags = USPosition | PPosition;
    XSetWMNormalHints(probe, sample, &placed);
    const auto framed = [&] {
        XMapWindow(probe, sample);
        XSync(probe, False);
        if (!manager.frames)
            return HasWmState(probe, sample) || Listed(probe, sample);
        const unsigned long parent = ParentOf(probe, sample);
        return parent != None && parent != root;
    };
    // A compositing manager also draws the screen by then.
    const Atom compositor = XInternAtom(probe, "_NET_WM_CM_S0", False);
    m_running = m_process->Started() && WaitUntil([&] { return tookOver() || m_process->Ended(); }) && tookOver() &&
                WaitUntil(framed) &&
                (!manager.composites || WaitUntil([&] { return XGetSelectionOwner(probe, compositor) != None; }));
    XDestroyWindow(probe, sample);
    XSync(probe, False);
    XCloseDisplay(probe);
}

TestWindowManager::~TestWindowManager() {
    Kill(); // openbox can hang in its own SIGTERM handler
}

bool TestWindowManager::Quit() {
    if (Ended())
        return false;
    Display* probe = XOpenDisplay(m_display.c_str());
    if (!probe)
        return false;
    const XErrorsIgnored ignored; // its check window goes between two looks at it
    const Announcement announcement = ProgramOf(m_kind).announcement;
    std::vector<std::string> asking;
    if (m_kind == WindowManagerKind::Openbox)
        asking = {"openbox", "--exit"};
    else if (m_kind == WindowManagerKind::I3)
        asking = {"i3-msg", "exit"};
    else if (m_kind == WindowManagerKind::Fluxbox)
        asking = {"fluxbox-remote", "Exit"}; // its SIGTERM waits for an X event to come before it quits
    if (asking.empty()) {
        m_process->Signal(SIGTERM);
    } else {
        DesktopProcess request(asking, m_display, m_folder / "output.txt");
        request.EndsWithin(std::chrono::seconds(10));
    }
    // Once it has handed its windows back it gives up the screen.
    const bool left =
        WaitUntil([&] { return Ended() || ManagerWindow(probe, announcement) == None; }, std::chrono::seconds(10));
    XCloseDisplay(probe);
    Reap();
    return left;
}

void TestWindowManager::Reap() {
    if (!WaitUntil([&] { return Ended(); }, std::chrono::seconds(2)))
        Kill();
}

void TestWindowManager::Kill() {
    if (m_process)
        m_process->Kill();
}

bool TestWindowManager::Ended() {
    return !m_process || m_process->Ended();
}

std::string TestWindowManager::Output() const {
    return std::filesystem::exists(m_folder / "output.txt") ? ReadFile(m_folder / "output.txt") : std::string();
}

} // namespace testsupport
