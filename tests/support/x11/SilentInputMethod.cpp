/*
 * Plays an input method server over raw X: the constructor takes a selection and lists it on the
 * root window, then a thread answers events until it reaches the stage at which the chosen silence
 * begins. Locale and transport questions come as selection requests, the connection and what
 * follows as client messages. The two threads share m_reached and m_stop, both atomic; once the
 * thread runs, the connection is its own until the destructor has joined it.
 */
#include "support/x11/SilentInputMethod.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <poll.h>

namespace testsupport {

namespace {

// Every name Xlib may give the locales a test runs in (it compares them without regard to case).
constexpr const char* kLocales = "@locale=C,POSIX,C.UTF-8,C.utf8,en_US.UTF-8,en_US.utf8,en_US,en.UTF-8,en";
constexpr const char* kTransports = "@transport=X/";

} // namespace

// Each early return leaves m_window at 0 and starts no thread, so Listed() tells a failed start.
SilentInputMethod::SilentInputMethod(const std::string& display, const std::string& name, Silence silence)
    : m_silence(silence) {
    m_display = XOpenDisplay(display.c_str());
    if (!m_display)
        return;
    Display* d = m_display;
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom server = XInternAtom(d, ("@server=" + name).c_str(), False);
    XSetSelectionOwner(d, server, window, CurrentTime);
    // Taking a selection reports no failure, so the owner is read back.
    if (XGetSelectionOwner(d, server) != window)
        return;
    // Prepending keeps the servers already listed.
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "XIM_SERVERS", False), XA_ATOM, 32, PropModePrepend,
                    reinterpret_cast<const unsigned char*>(&server), 1);
    // The listing has reached the X server before the constructor returns, so a program started
    // afterwards can find it.
    XSync(d, False);
    m_window = window;
    m_thread = std::thread([this] { Serve(); });
}

SilentInputMethod::~SilentInputMethod() {
    // The thread sees the flag within about one 50 ms poll; the connection may be closed only
    // after the join, since Serve still uses it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_display)
        XCloseDisplay(m_display);
}

void SilentInputMethod::Serve() {
    Display* d = m_display;
    const Atom locales = XInternAtom(d, "LOCALES", False);
    const Atom transport = XInternAtom(d, "TRANSPORT", False);
    const Atom connect = XInternAtom(d, "_XIM_XCONNECT", False);
    const Atom protocol = XInternAtom(d, "_XIM_PROTOCOL", False);
    pollfd connection{ConnectionNumber(d), POLLIN, 0};
    while (!m_stop) {
        // Events Xlib has already read would not wake poll, so its queue is checked first.
        if (!XPending(d)) {
            poll(&connection, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& asked = event.xselectionrequest;
            if (m_silence == Silence::AtLocales) {
                m_reached = true;
                continue;
            }
            // Zeroed, so the property stays None, which refuses the request, unless a text is
            // written below.
            XEvent answer{};
            answer.xselection.type = SelectionNotify;
            answer.xselection.requestor = asked.requestor;
            answer.xselection.selection = asked.selection;
            answer.xselection.target = asked.target;
            answer.xselection.time = asked.time;
            const char* text = asked.target == locales ? kLocales : asked.target == transport ? kTransports : nullptr;
            if (text) {
                XChangeProperty(d, asked.requestor, asked.property, asked.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
                answer.xselection.property = asked.property;
            }
            XSendEvent(d, asked.requestor, False, NoEventMask, &answer);
            XFlush(d);
        } else if (event.type == ClientMessage && event.xclient.message_type == connect) {
            // m_reached stays false here: the silence starts at the _XIM_PROTOCOL message.
            if (m_silence == Silence::AfterConnect) {
                // The connection is answered with a window of the server's; the program's first request to it is
                // not.
                m_comms = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
                XEvent answer{};
                answer.xclient.type = ClientMessage;
                answer.xclient.window = static_cast<Window>(event.xclient.data.l[0]);
                answer.xclient.message_type = connect;
                answer.xclient.format = 32;
                answer.xclient.data.l[0] = static_cast<long>(m_comms);
                XSendEvent(d, answer.xclient.window, False, NoEventMask, &answer);
                XFlush(d);
                continue;
            }
            if (m_silence == Silence::GoneAtConnect) {
                // Destroying the owner window also gives up the selection; the sync completes that
                // before m_reached is set.
                XDestroyWindow(d, m_window);
                XSync(d, False);
            }
            m_reached = true;
        } else if (event.type == ClientMessage && event.xclient.message_type == protocol) {
            m_reached = true;
        }
    }
}

} // namespace testsupport
