// A plain stacking window manager for tests, as old managers without EWMH are: it maps what asks to be mapped where
// it asks, without a frame, and raises and focuses the window the player clicks (the click then goes on to the
// window). It keeps no owner's order (WM_TRANSIENT_FOR means nothing to it), announces itself only by its hold on the
// root's SubstructureRedirect, and does what a ConfigureRequest asks, a raise included. Runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace {

bool g_redirectRefused = false;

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

void Manage(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.override_redirect)
        return;
    // The player's click comes here first (the pointer held until it is let go on to the window).
    XGrabButton(display, AnyButton, AnyModifier, window, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None,
                None);
    SetWmState(display, window, NormalState);
    XMapWindow(display, window);
}

} // namespace

int main() {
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
    std::fprintf(stderr, "raise-on-click manager: managing the screen\n");
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapRequest:
            Manage(display, event.xmaprequest.window);
            break;
        case ConfigureRequest: {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            XWindowChanges changes{};
            changes.x = request.x;
            changes.y = request.y;
            changes.width = request.width;
            changes.height = request.height;
            changes.border_width = request.border_width;
            changes.sibling = request.above;
            changes.stack_mode = request.detail;
            XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
            break;
        }
        case ButtonPress:
            XRaiseWindow(display, event.xbutton.window);
            XSetInputFocus(display, event.xbutton.window, RevertToPointerRoot, event.xbutton.time);
            XAllowEvents(display, ReplayPointer, event.xbutton.time);
            break;
        case UnmapNotify:
            // Withdrawn by its program (this manager unmaps nothing itself): no state any more.
            XDeleteProperty(display, event.xunmap.window, XInternAtom(display, "WM_STATE", False));
            break;
        default:
            break;
        }
        XFlush(display);
    }
}
