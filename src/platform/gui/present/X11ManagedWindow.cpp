#include "platform/gui/present/X11ManagedWindow.h"

#include "platform/gui/present/XErrorTrap.h"
#include "platform/gui/window/Input.h"
#include "platform/os/SystemText.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace gui {

namespace {

constexpr long kWmStateNormal = 1;
constexpr long kWmStateIconic = 3;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status; only the decorations are given (none).
constexpr unsigned long kMotifHintsDecorations = 1UL << 1;

Atom Intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// The 32-bit items of a window property (longs, as Xlib hands them back); empty when it is missing.
std::vector<unsigned long> Longs(Display* display, Window window, Atom property, Atom type) {
    std::vector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32)
        values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

void SetAtoms(Display* display, Window window, Atom property, const std::vector<Atom>& atoms) {
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

} // namespace

unsigned long EwmhWindowManager(Display* display, int screen) {
    const Window root = RootWindow(display, screen);
    const Atom check = Intern(display, "_NET_SUPPORTING_WM_CHECK");
    Window named = None;
    // A stale property outlives a manager that crashed: the window it names is gone (its error is trapped) or
    // is some other window, and must name itself to be a manager's.
    TrappedXErrors(display, [&] {
        const auto first = Longs(display, root, check, XA_WINDOW);
        if (first.size() != 1 || first[0] == None)
            return;
        const auto self = Longs(display, static_cast<Window>(first[0]), check, XA_WINDOW);
        if (self.size() == 1 && self[0] == first[0])
            named = static_cast<Window>(first[0]);
    });
    return named;
}

unsigned long RunningWindowManager(Display* display, int screen) {
    if (const Window named = EwmhWindowManager(display, screen))
        return named;
    const std::string selection = "WM_S" + std::to_string(screen);
    if (const Window owner = XGetSelectionOwner(display, Intern(display, selection.c_str())))
        return owner;
    // One client at a time may redirect the root's children: asking for it fails (BadAccess) while a manager holds
    // it. Taken here, it is given back at once with the root's events as they were, so the launcher never acts as
    // a manager. The server is grabbed meanwhile: no other client's request runs in between, and a manager starting
    // up never finds the redirect taken by the launcher (it would give up).
    const Window root = RootWindow(display, screen);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes))
        return None;
    const long mask = attributes.your_event_mask;
    const int error = TrappedXErrors(display, [&] {
        XGrabServer(display);
        XSelectInput(display, root, mask | SubstructureRedirectMask);
        XSelectInput(display, root, mask);
        XUngrabServer(display);
    });
    return error == BadAccess ? root : None;
}

bool KeyboardWithNoProgram(Display* display, int screen, unsigned long focus) {
    if (focus == None || focus == PointerRoot || focus == RootWindow(display, screen))
        return true;
    const std::string selection = "WM_S" + std::to_string(screen);
    return focus == EwmhWindowManager(display, screen) ||
           focus == XGetSelectionOwner(display, Intern(display, selection.c_str()));
}

std::optional<unsigned long> PlayersDesktopWhenAway(Display* display, unsigned long window) {
    constexpr unsigned long kEveryDesktop = 0xFFFFFFFF;
    const auto own = Longs(display, window, Intern(display, "_NET_WM_DESKTOP"), XA_CARDINAL);
    const auto current =
        Longs(display, DefaultRootWindow(display), Intern(display, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    if (own.empty() || current.empty() || (own[0] & kEveryDesktop) == kEveryDesktop || own[0] == current[0])
        return std::nullopt;
    return current[0] & kEveryDesktop;
}

namespace {

// Whether Xlib's queue holds a change of the current desktop, which came after the event being read: the properties
// read now are of that later desktop. (A round trip, as reading a property is, brings every event before its answer.)
bool DesktopChangeQueued(Display* display) {
    struct Look {
        Window root;
        Atom current;
        bool found;
    } look{DefaultRootWindow(display), Intern(display, "_NET_CURRENT_DESKTOP"), false};
    const auto seen = [](Display*, XEvent* event, XPointer arg) -> Bool {
        auto& look = *reinterpret_cast<Look*>(arg);
        if (event->type == PropertyNotify && event->xproperty.window == look.root &&
            event->xproperty.atom == look.current)
            look.found = true;
        return False; // every event stays where it is
    };
    XEvent event;
    XCheckIfEvent(display, &event, seen, reinterpret_cast<XPointer>(&look));
    return look.found;
}

} // namespace

bool StaysUnmanaged(const CWnd& top) {
    return NeverActivates(top);
}

ManagedLook LookOf(const CWnd& top, unsigned long ownerWindow) {
    ManagedLook look;
    look.title = top.GetWindowText();
    const bool owned = top.GetOwner() != nullptr;
    look.transientFor = ownerWindow;
    look.dialog = owned || ownerWindow != 0;
    const DWORD ex = top.GetExStyle();
    look.inTaskbar = (ex & WS_EX_APPWINDOW) || (!owned && !(ex & WS_EX_TOOLWINDOW));
    return look;
}

ManagedWindows::ManagedWindows(Display* display, int screen) : m_display(display), m_root(RootWindow(display, screen)) {
    m_wmProtocols = Intern(display, "WM_PROTOCOLS");
    m_wmDeleteWindow = Intern(display, "WM_DELETE_WINDOW");
    m_wmState = Intern(display, "WM_STATE");
    m_wmClientLeader = Intern(display, "WM_CLIENT_LEADER");
    m_utf8String = Intern(display, "UTF8_STRING");
    m_netWmName = Intern(display, "_NET_WM_NAME");
    m_netWmPid = Intern(display, "_NET_WM_PID");
    m_netWmUserTime = Intern(display, "_NET_WM_USER_TIME");
    m_netWmState = Intern(display, "_NET_WM_STATE");
    m_netWmStateHidden = Intern(display, "_NET_WM_STATE_HIDDEN");
    m_netWmStateSkipTaskbar = Intern(display, "_NET_WM_STATE_SKIP_TASKBAR");
    m_netWmWindowType = Intern(display, "_NET_WM_WINDOW_TYPE");
    m_netWmTypeNormal = Intern(display, "_NET_WM_WINDOW_TYPE_NORMAL");
    m_netWmTypeDialog = Intern(display, "_NET_WM_WINDOW_TYPE_DIALOG");
    m_motifWmHints = Intern(display, "_MOTIF_WM_HINTS");
    // All the launcher's windows form one group, so the manager treats them as one application (a dialog of it
    // may take the focus from another of its windows).
    m_leader = XCreateSimpleWindow(display, m_root, -1, -1, 1, 1, 0, 0, 0);
    XChangeProperty(display, m_leader, m_wmClientLeader, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&m_leader), 1);
}

ManagedWindows::~ManagedWindows() {
    if (m_leader)
        XDestroyWindow(m_display, m_leader);
}

long ManagedWindows::EventMask() {
    return StructureNotifyMask | PropertyChangeMask | FocusChangeMask;
}

void ManagedWindows::SetUp(unsigned long window) const {
    Display* d = m_display;
    const std::string name = program_invocation_short_name;
    XClassHint classHint{};
    classHint.res_name = const_cast<char*>(name.c_str());
    classHint.res_class = const_cast<char*>(name.c_str());
    XSetClassHint(d, window, &classHint);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(d, window, m_netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom deleteWindow = m_wmDeleteWindow;
    XSetWMProtocols(d, window, &deleteWindow, 1);
    XChangeProperty(d, window, m_wmClientLeader, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&m_leader), 1);
    // The windows draw their own frame: the manager adds no title bar or border.
    const unsigned long motif[5] = {kMotifHintsDecorations, 0, 0, 0, 0};
    XChangeProperty(d, window, m_motifWmHints, m_motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
}

void ManagedWindows::SetPlacement(unsigned long window, POINT position, SIZE size) const {
    // The window layer places every window itself: the position is the program's, and static gravity makes it
    // the window's own corner whatever frame the manager puts around it.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize | PWinGravity;
    hints.x = position.x;
    hints.y = position.y;
    hints.width = hints.min_width = hints.max_width = std::max(1, static_cast<int>(size.cx));
    hints.height = hints.min_height = hints.max_height = std::max(1, static_cast<int>(size.cy));
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(m_display, window, &hints);
}

void ManagedWindows::Place(unsigned long window, POINT position, const SIZE* size) const {
    const auto known = m_borders.find(window);
    const int border = known == m_borders.end() ? 0 : known->second.border;
    if (size)
        XMoveResizeWindow(m_display, window, position.x - border, position.y - border, static_cast<unsigned>(size->cx),
                          static_cast<unsigned>(size->cy));
    else
        XMoveWindow(m_display, window, position.x - border, position.y - border);
}

bool ManagedWindows::FollowBorder(const XEvent& event) {
    // A manager without frames that draws its border on the window itself (xmonad) keeps the window's outer corner
    // at the place its hints give and shrinks the window to fit the border into the size they give, in steps of
    // its own as it takes the window in. Asked once more, the window's inside goes to its place at its own size,
    // the border around it; the places the manager tells of until then are passing ones. A manager that does not
    // do as asked is not waited for long.
    constexpr int kNoticesWaited = 8;
    const XConfigureEvent& configure = event.xconfigure;
    BorderFit& fit = m_borders[configure.window];
    if (configure.border_width != fit.border) {
        fit.border = configure.border_width;
        fit.noticesLeft = 0;
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(m_display, configure.window, &hints, &supplied) && (hints.flags & PMinSize)) {
            fit.corner = POINT{hints.x - fit.border, hints.y - fit.border};
            fit.size = SIZE{hints.min_width, hints.min_height};
            fit.noticesLeft = kNoticesWaited;
            XMoveResizeWindow(m_display, configure.window, fit.corner.x, fit.corner.y,
                              static_cast<unsigned>(fit.size.cx), static_cast<unsigned>(fit.size.cy));
        }
    }
    if (fit.noticesLeft == 0)
        return true;
    const bool fitted = configure.x == fit.corner.x && configure.y == fit.corner.y && configure.width == fit.size.cx &&
                        configure.height == fit.size.cy;
    fit.noticesLeft = fitted ? 0 : fit.noticesLeft - 1;
    return fitted;
}

void ManagedWindows::SetInitialState(unsigned long window, bool iconic) const {
    XWMHints hints{};
    hints.flags = InputHint | StateHint | WindowGroupHint;
    hints.input = True;
    hints.initial_state = iconic ? IconicState : NormalState;
    hints.window_group = m_leader;
    XSetWMHints(m_display, window, &hints);
}

void ManagedWindows::SetLook(unsigned long window, const ManagedLook& look, bool mapped) const {
    Display* d = m_display;
    const std::string utf8 = platform::WideToSystem(look.title);
    XChangeProperty(d, window, m_netWmName, m_utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    // WM_NAME for managers that do not read _NET_WM_NAME, in the locale's encoding Xlib converts to.
    char* text = const_cast<char*>(utf8.c_str());
    XTextProperty name{};
    if (Xutf8TextListToTextProperty(d, &text, 1, XStdICCTextStyle, &name) >= Success) {
        XSetWMName(d, window, &name);
        XFree(name.value);
    }
    if (look.transientFor)
        XSetTransientForHint(d, window, look.transientFor);
    else
        XDeleteProperty(d, window, XA_WM_TRANSIENT_FOR);
    SetAtoms(d, window, m_netWmWindowType, {look.dialog ? m_netWmTypeDialog : m_netWmTypeNormal});
    // The state is read by the manager when it maps the window, and dropped when the window is withdrawn; a
    // mapped window's state is the manager's, which is asked to change it.
    if (!mapped) {
        if (look.inTaskbar)
            XDeleteProperty(d, window, m_netWmState);
        else
            SetAtoms(d, window, m_netWmState, {m_netWmStateSkipTaskbar});
        return;
    }
    constexpr long kStateRemove = 0, kStateAdd = 1, kFromApplication = 1;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = look.inTaskbar ? kStateRemove : kStateAdd;
    event.xclient.data.l[1] = static_cast<long>(m_netWmStateSkipTaskbar);
    event.xclient.data.l[3] = kFromApplication;
    XSendEvent(d, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void ManagedWindows::SetUserTime(unsigned long window, unsigned long time) const {
    XChangeProperty(m_display, window, m_netWmUserTime, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&time), 1);
}

bool ManagedWindows::Iconic(unsigned long window) const {
    const auto state = Longs(m_display, window, m_wmState, m_wmState);
    if (!state.empty() && static_cast<long>(state[0]) == kWmStateIconic)
        return true;
    for (unsigned long atom : Longs(m_display, window, m_netWmState, XA_ATOM))
        if (atom == m_netWmStateHidden)
            return true;
    return false;
}

bool ManagedWindows::IsManagerEvent(const XEvent& event) {
    switch (event.type) {
    case ConfigureNotify:
    case ReparentNotify:
    case MapNotify:
    case UnmapNotify:
    case GravityNotify:
    case DestroyNotify:
    case PropertyNotify:
    case ClientMessage:
    case FocusIn:
    case FocusOut:
        return true;
    default:
        return false;
    }
}

ManagerReport ManagedWindows::Read(XEvent& event) {
    ManagerReport report;
    switch (event.type) {
    case ConfigureNotify: {
        // A manager's own notice tells of a move: a manager that puts the window in a frame of its own tells of
        // every move it makes so. Where the window went is asked of the X server rather than read from the notice,
        // which a manager may fill with another place than the window's on the screen (notion gives its place in
        // a frame, or an old one when it shows the window in full screen; awesome names its frame's border in it,
        // which read as the window's would move the window by its width at every map). The server's notices of a window
        // in such a frame come from the window layer's own changes or from the manager fitting the window into its
        // frame, while the frame may still be on its way to its place (a place read then is a passing one): they
        // tell no move. A manager without frames moves the window itself, and the server's notice gives its place
        // on the screen. (A place is the window's inside: the border a manager may draw on it stands around it.)
        const XConfigureEvent& configure = event.xconfigure;
        const POINT inside{configure.x + configure.border_width, configure.y + configure.border_width};
        if (configure.send_event) {
            report.kind = ManagerReport::Kind::Moved;
            report.position = inside;
            int x = 0, y = 0;
            Window child = None;
            if (XTranslateCoordinates(m_display, configure.window, m_root, 0, 0, &x, &y, &child))
                report.position = POINT{x, y};
            return report;
        }
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, configure.window, &root, &parent, &children, &count))
            return report;
        if (children)
            XFree(children);
        if (parent != m_root)
            return report;
        if (!FollowBorder(event))
            return report;
        report.kind = ManagerReport::Kind::Moved;
        report.position = inside;
        return report;
    }
    case DestroyNotify:
        m_borders.erase(event.xdestroywindow.window);
        return report;
    case MapNotify:
        report.kind = ManagerReport::Kind::Mapped;
        return report;
    case FocusIn:
        // The focus given to the window itself, not passing through on its way to or from a grab.
        if ((event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) &&
            event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior)
            report.kind = ManagerReport::Kind::Focused;
        return report;
    case PropertyNotify: {
        if (event.xproperty.atom != m_wmState && event.xproperty.atom != m_netWmState)
            return report;
        const auto state = Longs(m_display, event.xproperty.window, m_wmState, m_wmState);
        // A window withdrawn (hidden by the launcher) has no state: nothing to report.
        if (state.empty())
            return report;
        const bool iconic = Iconic(event.xproperty.window);
        // A manager hides the windows of a desktop the player leaves as iconic ones (bspwm, awesome): that is the
        // desktop's doing, not the player's minimise, and the window is shown again when the player comes back. A
        // notice read late, once the player has gone back, finds the window still iconic and on the current desktop:
        // the desktop change queued behind it tells of it.
        if (iconic && (PlayersDesktopWhenAway(m_display, event.xproperty.window) || DesktopChangeQueued(m_display)))
            return report;
        if (iconic || static_cast<long>(state[0]) == kWmStateNormal)
            report.kind = iconic ? ManagerReport::Kind::Iconic : ManagerReport::Kind::Normal;
        return report;
    }
    case ClientMessage:
        if (event.xclient.message_type == m_wmProtocols && event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == m_wmDeleteWindow)
            report.kind = ManagerReport::Kind::Close;
        return report;
    default:
        return report;
    }
}

} // namespace gui
