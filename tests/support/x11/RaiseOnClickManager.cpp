// A plain stacking window manager for tests, as old managers without EWMH are: it maps what asks to be mapped where
// it asks, and raises and focuses the window the player clicks (the click then goes on to the window). It keeps no
// owner's order (WM_TRANSIENT_FOR means nothing to it), announces itself only by its hold on the root's
// SubstructureRedirect, and does what a ConfigureRequest asks, a raise included. Runs until killed.
// Started with --frame-boxes it puts in a frame with a title bar, which it stacks and focuses in the window's stead,
// each window that asks for decorations (no _MOTIF_WM_HINTS taking them away) and each box a program shows of its own
// (a dialog it lists in the taskbar: _NET_WM_WINDOW_TYPE_DIALOG without _NET_WM_STATE_SKIP_TASKBAR) whatever it asks,
// as managers that keep a box movable by its title bar do; the other windows that ask for no decorations stay
// unframed. It gives each new window the keyboard.
// Started with --raise-at-release it puts every window in a bare frame of its own (no title bar, no border; an
// override-redirect window, which it stacks itself) and gives it the keyboard as it comes; a click passes on to the
// window at once, and the clicked window's frame is raised only once the button is let go, then the window gets the
// keyboard (with the release's time), as managers that act on a click's release do. It acts a moment after the
// release (kReleaseLag), as a busy manager does: by then the clicked program has answered the press, and a focus it
// gave with a later time wins over the manager's. It learns of the release from XInput 2's raw events: the window
// under the click holds the pointer until then. It keeps the stacking of its frames to itself: a window's
// request to be raised (its ConfigureRequest's stacking) is not done.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr unsigned long kMotifDecorations = 1UL << 1;

bool g_redirectRefused = false;
bool g_framesBoxes = false;
bool g_raisesAtRelease = false;
int g_title = 20; // the frame's title bar above the window (none in a bare frame)
int g_border = 2; // the frame's border on the other sides
std::map<Window, Window> g_frames; // client -> its frame
// With --raise-at-release: the window pressed on (its frame, or an unframed client) and its client, raised and
// focused once the button is let go.
Window g_pressed = None;
Window g_pressedClient = None;
// With --raise-at-release: how long after a release the manager acts on it, and the release waiting, with its time.
constexpr auto kReleaseLag = std::chrono::milliseconds(250);
struct Release {
    Window pressed;
    Window client;
    Time time;
    std::chrono::steady_clock::time_point due;
};
std::optional<Release> g_release;

int IgnoreErrors(Display*, XErrorEvent* error) {
    // Another manager holds the root's redirect: this one cannot start.
    if (error->error_code == BadAccess && error->request_code == 2 /* X_ChangeWindowAttributes */)
        g_redirectRefused = true;
    return 0; // a window gone between its request and the answer
}

void SetWmState(Display* display, Window window, long state) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long data[2] = {state, None};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data), 2);
}

// The 32-bit items of a window's property; empty when it has none.
std::vector<unsigned long> Longs(Display* display, Window window, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 32, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

bool Holds(const std::vector<unsigned long>& atoms, Display* display, const char* name) {
    return std::find(atoms.begin(), atoms.end(), XInternAtom(display, name, False)) != atoms.end();
}

// Whether the window goes in a frame: it asks for decorations (its _MOTIF_WM_HINTS take none away), or it is a box of
// its program's own, which gets its title bar whatever it asks.
bool WantsFrame(Display* display, Window window) {
    const std::vector<unsigned long> motif = Longs(display, window, "_MOTIF_WM_HINTS");
    const bool decorations = motif.size() < 3 || !(motif[0] & kMotifDecorations) || motif[2] != 0;
    const bool box = Holds(Longs(display, window, "_NET_WM_WINDOW_TYPE"), display, "_NET_WM_WINDOW_TYPE_DIALOG") &&
                     !Holds(Longs(display, window, "_NET_WM_STATE"), display, "_NET_WM_STATE_SKIP_TASKBAR");
    return decorations || box;
}

Window FrameOf(Window client) {
    auto it = g_frames.find(client);
    return it == g_frames.end() ? None : it->second;
}

// The window the manager stacks for a client: its frame, else the client itself.
Window StackedFor(Window client) {
    const Window frame = FrameOf(client);
    return frame != None ? frame : client;
}

// Tells a framed client where it is on the screen, as ICCCM has a manager do after it moves the frame.
void TellPlace(Display* display, Window client) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, client, &attributes))
        return;
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XEvent notify{};
    notify.xconfigure.type = ConfigureNotify;
    notify.xconfigure.event = client;
    notify.xconfigure.window = client;
    notify.xconfigure.x = x;
    notify.xconfigure.y = y;
    notify.xconfigure.width = attributes.width;
    notify.xconfigure.height = attributes.height;
    notify.xconfigure.above = None;
    XSendEvent(display, client, False, StructureNotifyMask, &notify);
}

void Manage(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.override_redirect)
        return;
    Window stacked = window;
    if (FrameOf(window) == None && (g_raisesAtRelease || (g_framesBoxes && WantsFrame(display, window)))) {
        // The window stays where it asked to be; the frame's title bar and border go around it.
        const Window root = DefaultRootWindow(display);
        const Window frame = XCreateSimpleWindow(
            display, root, attributes.x - g_border, attributes.y - g_title,
            static_cast<unsigned>(attributes.width + 2 * g_border), static_cast<unsigned>(attributes.height + g_title + g_border),
            0, 0, 0x5078a0);
        if (g_raisesAtRelease) {
            XSetWindowAttributes own{};
            own.override_redirect = True;
            XChangeWindowAttributes(display, frame, CWOverrideRedirect, &own);
        }
        XSelectInput(display, frame, SubstructureRedirectMask);
        XAddToSaveSet(display, window);
        XReparentWindow(display, window, frame, g_border, g_title);
        XSelectInput(display, window, StructureNotifyMask);
        g_frames[window] = frame;
        stacked = frame;
    }
    // The player's click comes here first (the pointer held until it is let go on to the window).
    XGrabButton(display, AnyButton, AnyModifier, stacked, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None,
                None);
    SetWmState(display, window, NormalState);
    XMapWindow(display, window);
    if (stacked != window) {
        XMapRaised(display, stacked);
        TellPlace(display, window);
    }
    if (g_framesBoxes || g_raisesAtRelease)
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
}

// The client gave its window up (withdrawn or destroyed): its frame goes, and it goes back to the root.
void Unframe(Display* display, Window client, bool destroyed) {
    const Window frame = FrameOf(client);
    if (frame == None)
        return;
    g_frames.erase(client);
    if (!destroyed) {
        int x = 0, y = 0;
        Window child = None;
        const Window root = DefaultRootWindow(display);
        XTranslateCoordinates(display, client, root, 0, 0, &x, &y, &child);
        XReparentWindow(display, client, root, x, y);
        XRemoveFromSaveSet(display, client);
    }
    XDestroyWindow(display, frame);
}

void Configure(Display* display, const XConfigureRequestEvent& request) {
    const Window frame = FrameOf(request.window);
    XWindowChanges changes{};
    changes.x = request.x;
    changes.y = request.y;
    changes.width = request.width;
    changes.height = request.height;
    changes.border_width = request.border_width;
    changes.sibling = StackedFor(request.above);
    changes.stack_mode = request.detail;
    if (frame == None) {
        XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
        return;
    }
    // The size is the client's; the place and the stacking are the frame's, around the client.
    XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask & (CWWidth | CWHeight)),
                     &changes);
    XWindowChanges around = changes;
    around.x = request.x - g_border;
    around.y = request.y - g_title;
    around.width = request.width + 2 * g_border;
    around.height = request.height + g_title + g_border;
    const unsigned long stacking = g_raisesAtRelease ? 0 : (CWSibling | CWStackMode);
    XConfigureWindow(display, frame,
                     static_cast<unsigned>(request.value_mask & (CWX | CWY | CWWidth | CWHeight | stacking)), &around);
    TellPlace(display, request.window);
}

// Raises the clicked window and gives it the keyboard.
void RaiseAndFocus(Display* display, Window clicked, Window client, Time time) {
    XRaiseWindow(display, clicked);
    XSetInputFocus(display, client, RevertToPointerRoot, time);
}

// Asks for the raw button releases of every pointer (XInput 2), which come whoever holds the pointer; the extension's
// opcode, or -1 where the server has no XInput 2.
int WatchReleases(Display* display, Window root) {
    int opcode = -1, event = 0, error = 0;
    int major = 2, minor = 2; // 2.1 and later report raw events while another client holds the pointer
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success)
        return -1;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, root, &mask, 1);
    return opcode;
}

} // namespace

int main(int argc, char** argv) {
    g_framesBoxes = argc > 1 && std::strcmp(argv[1], "--frame-boxes") == 0;
    g_raisesAtRelease = argc > 1 && std::strcmp(argv[1], "--raise-at-release") == 0;
    if (g_raisesAtRelease)
        g_title = g_border = 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "raise-on-click manager: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (g_redirectRefused) {
        std::fprintf(stderr, "raise-on-click manager: another manager runs\n");
        return 1;
    }
    const int xinput = g_raisesAtRelease ? WatchReleases(display, root) : -1;
    if (g_raisesAtRelease && xinput < 0) {
        std::fprintf(stderr, "raise-on-click manager: no XInput 2 to see a click's release\n");
        return 1;
    }
    std::fprintf(stderr, "raise-on-click manager: managing the screen%s\n",
                 g_framesBoxes        ? ", decorated windows and boxes in frames"
                 : g_raisesAtRelease ? ", every window in a bare frame, raised at a click's release"
                                     : "");
    for (;;) {
        // A release waiting its turn is acted on once it is due, events or not.
        if (g_release && XPending(display) == 0) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(g_release->due - std::chrono::steady_clock::now());
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (wait.count() <= 0 || poll(&connection, 1, static_cast<int>(wait.count())) == 0) {
                RaiseAndFocus(display, g_release->pressed, g_release->client, g_release->time);
                g_release.reset();
                XFlush(display);
                continue;
            }
        }
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapRequest:
            Manage(display, event.xmaprequest.window);
            break;
        case ConfigureRequest:
            Configure(display, event.xconfigurerequest);
            break;
        case ButtonPress: {
            // The press came on a frame (or in the client inside it) or on an unframed client.
            Window client = event.xbutton.window;
            for (const auto& [framed, frame] : g_frames)
                if (frame == event.xbutton.window)
                    client = framed;
            if (g_raisesAtRelease) {
                g_pressed = event.xbutton.window;
                g_pressedClient = client;
            } else {
                RaiseAndFocus(display, event.xbutton.window, client, event.xbutton.time);
            }
            XAllowEvents(display, ReplayPointer, event.xbutton.time);
            break;
        }
        case GenericEvent:
            if (event.xcookie.extension == xinput && XGetEventData(display, &event.xcookie)) {
                if (event.xcookie.evtype == XI_RawButtonRelease && g_pressed != None) {
                    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                    g_release = Release{std::exchange(g_pressed, None), g_pressedClient, raw->time,
                                        std::chrono::steady_clock::now() + kReleaseLag};
                }
                XFreeEventData(display, &event.xcookie);
            }
            break;
        case UnmapNotify:
            // Withdrawn by its program (this manager unmaps nothing itself): no state any more.
            XDeleteProperty(display, event.xunmap.window, XInternAtom(display, "WM_STATE", False));
            Unframe(display, event.xunmap.window, false);
            break;
        case DestroyNotify:
            Unframe(display, event.xdestroywindow.window, true);
            break;
        default:
            break;
        }
        XFlush(display);
    }
}
