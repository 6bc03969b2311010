// A plain stacking window manager for tests, as old managers without EWMH are: it maps what asks to be mapped where
// it asks, and raises and focuses the window the player clicks (the click then goes on to the window). It keeps no
// owner's order (WM_TRANSIENT_FOR means nothing to it), announces itself only by its hold on the root's
// SubstructureRedirect, and does what a ConfigureRequest asks, a raise included. Runs until killed.
// Started with --frame-boxes it puts in a frame with a title bar, which it stacks and focuses in the window's stead,
// each window that asks for decorations (no _MOTIF_WM_HINTS taking them away) and each box a program shows of its own
// (a dialog it lists in the taskbar: _NET_WM_WINDOW_TYPE_DIALOG without _NET_WM_STATE_SKIP_TASKBAR) whatever it asks,
// as managers that keep a box movable by its title bar do; the other windows that ask for no decorations stay
// unframed. It gives each new window the keyboard.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int kTitle = 20;  // the frame's title bar above the window
constexpr int kBorder = 2;  // the frame's border on the other sides
constexpr unsigned long kMotifDecorations = 1UL << 1;

bool g_redirectRefused = false;
bool g_framesBoxes = false;
std::map<Window, Window> g_frames; // client -> its frame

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
    if (g_framesBoxes && FrameOf(window) == None && WantsFrame(display, window)) {
        // The window stays where it asked to be; the frame's title bar and border go around it.
        const Window root = DefaultRootWindow(display);
        const Window frame = XCreateSimpleWindow(
            display, root, attributes.x - kBorder, attributes.y - kTitle, static_cast<unsigned>(attributes.width + 2 * kBorder),
            static_cast<unsigned>(attributes.height + kTitle + kBorder), 0, 0, 0x5078a0);
        XSelectInput(display, frame, SubstructureRedirectMask);
        XAddToSaveSet(display, window);
        XReparentWindow(display, window, frame, kBorder, kTitle);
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
    if (g_framesBoxes)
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
    around.x = request.x - kBorder;
    around.y = request.y - kTitle;
    around.width = request.width + 2 * kBorder;
    around.height = request.height + kTitle + kBorder;
    XConfigureWindow(display, frame,
                     static_cast<unsigned>(request.value_mask & (CWX | CWY | CWWidth | CWHeight | CWSibling | CWStackMode)),
                     &around);
    TellPlace(display, request.window);
}

} // namespace

int main(int argc, char** argv) {
    g_framesBoxes = argc > 1 && std::strcmp(argv[1], "--frame-boxes") == 0;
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
    std::fprintf(stderr, "raise-on-click manager: managing the screen%s\n",
                 g_framesBoxes ? ", decorated windows and boxes in frames" : "");
    for (;;) {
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
            XRaiseWindow(display, event.xbutton.window);
            XSetInputFocus(display, client, RevertToPointerRoot, event.xbutton.time);
            XAllowEvents(display, ReplayPointer, event.xbutton.time);
            break;
        }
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
