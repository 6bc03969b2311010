#include "platform/gui/present/X11InputMethodWatchdog.h"

#include "platform/os/DebugOutput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <utility>

// Last: it defines macros that clash with the standard headers.
#include <X11/Xlibint.h>

namespace gui {

namespace {

// How often a waiting call is looked at, and how soon a message follows one that did not end it.
constexpr auto kLookInterval = std::chrono::milliseconds(100);
constexpr auto kResendInterval = std::chrono::milliseconds(20);
// How often a server whose call was cut short is asked again while it does not answer.
constexpr auto kAskInterval = std::chrono::seconds(1);

} // namespace

InputMethodWatchdog::InputMethodWatchdog(Display* display, unsigned long wakeWindow, const std::string& serverName)
    : m_watched(display), m_wakeWindow(wakeWindow) {
    m_own = XOpenDisplay(DisplayString(display));
    if (!m_own) {
        OutputDebugStringW(L"keyboard: no second connection to the X server; a call to the input method is not "
                           L"watched\n");
        return;
    }
    m_protocolAtom = XInternAtom(m_own, "_XIM_PROTOCOL", False);
    m_connectAtom = XInternAtom(m_own, "_XIM_XCONNECT", False);
    m_noDataAtom = XInternAtom(m_own, "_LAUNCHER_XIM_NO_ANSWER", False);
    m_serversAtom = XInternAtom(m_own, "XIM_SERVERS", False);
    if (!serverName.empty())
        m_serverAtom = XInternAtom(m_own, ("@server=" + serverName).c_str(), False);
    m_localesAtom = XInternAtom(m_own, "LOCALES", False);
    m_answerAtom = XInternAtom(m_own, "_LAUNCHER_XIM_ANSWER", False);
    m_answersAgainAtom = XInternAtom(m_own, "_LAUNCHER_XIM_ANSWERS_AGAIN", False);
    m_askWindow = XCreateSimpleWindow(m_own, DefaultRootWindow(m_own), -10, -10, 1, 1, 0, 0, 0);
    m_thread = std::thread([this] { Run(); });
}

InputMethodWatchdog::~InputMethodWatchdog() {
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_own)
        XCloseDisplay(m_own); // with the watchdog's window
}

InputMethodWatchdog::Call InputMethodWatchdog::Watch(Kind kind) {
    std::unique_lock guard(m_lock);
    ++m_calls;
    m_running = true;
    m_kind = kind;
    m_started = std::chrono::steady_clock::now();
    m_serversNoted = kind != Kind::Open || !m_thread.joinable();
    m_changed.notify_all();
    // The servers are noted before the opening talks to them: one that goes as it is reached is then seen going,
    // however late the watchdog's thread runs.
    m_changed.wait(guard, [&] { return m_serversNoted || m_stop; });
    return Call(*this);
}

InputMethodWatchdog::Call::~Call() {
    {
        std::lock_guard guard(m_watchdog.m_lock);
        m_watchdog.m_running = false;
    }
    m_watchdog.m_changed.notify_all();
}

bool InputMethodWatchdog::TakeCutShort() {
    {
        std::unique_lock guard(m_lock);
        if (!m_cutShort)
            return false;
        m_changed.wait(guard, [&] { return !m_sending; });
        m_cutShort = false;
    }
    // Every message sent has reached the server (the watchdog waits for it after each); a round trip brings them
    // into the queue, where they are taken out.
    XSync(m_watched, False);
    const auto endsAWait = [](Display*, XEvent* event, XPointer self) -> Bool {
        const auto* watchdog = reinterpret_cast<const InputMethodWatchdog*>(self);
        return event->type == ClientMessage && event->xclient.window == watchdog->m_wakeWindow &&
               event->xclient.message_type != watchdog->m_answersAgainAtom;
    };
    XEvent event;
    while (XCheckIfEvent(m_watched, &event, endsAWait, reinterpret_cast<XPointer>(this))) {
    }
    return true;
}

bool InputMethodWatchdog::TakeServerAnswers() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_serverAnswers, false);
}

// Xlib's transport to a server listens on a window of its own through an event filter that holds the method. The
// transport lets go of both only once the server answers the method's close, and not at all when an opening fails
// after connecting: a method closed (or failed) with a call cut short leaves its filter holding the freed method, and
// a server that goes on and answers at last, to that window, would have the filter read through it. No filter is in
// use while no method is open (each context's went with it): Xlib's list of them is let go whole (a few bytes, kept).
void InputMethodWatchdog::ForgetCutTransports() {
    m_watched->im_filters = nullptr;
}

std::map<unsigned long, unsigned long> InputMethodWatchdog::ServerOwners() const {
    std::map<unsigned long, unsigned long> owners;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_own, DefaultRootWindow(m_own), m_serversAtom, 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* names = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (Window owner = XGetSelectionOwner(m_own, names[i]))
                owners[names[i]] = owner;
    }
    if (data)
        XFree(data);
    return owners;
}

unsigned long InputMethodWatchdog::ServerNameOwner() const {
    return m_serverAtom ? XGetSelectionOwner(m_own, m_serverAtom) : 0;
}

bool InputMethodWatchdog::ServerGone() const {
    for (const auto& [name, owner] : m_servers)
        if (XGetSelectionOwner(m_own, name) != owner)
            return true;
    return false;
}

// Xlib waits for the server's connection answer as a _XIM_XCONNECT message, and for every later answer as a
// _XIM_PROTOCOL message, from any window. The first names the wake window as the server's, so that what Xlib sends
// next goes nowhere harmful; the second points at a property that does not exist, which Xlib reads as a broken
// answer.
void InputMethodWatchdog::SendBrokenAnswer() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_wakeWindow;
    event.xclient.format = 32;
    event.xclient.message_type = m_connectAtom;
    event.xclient.data.l[0] = static_cast<long>(m_wakeWindow);
    XSendEvent(m_own, m_wakeWindow, False, NoEventMask, &event);
    event.xclient.message_type = m_protocolAtom;
    event.xclient.data.l[0] = 4;
    event.xclient.data.l[1] = static_cast<long>(m_noDataAtom);
    XSendEvent(m_own, m_wakeWindow, False, NoEventMask, &event);
    XSync(m_own, False);
}

// Before it connects, Xlib asks the server for its locales and its transports by selection, each time from a window
// it makes for the question (unmapped, 1x1 at 0,0 with a border of 1, on the root) and waits for the answer without
// limit: a server stopped before the launcher started never gives it. An answer without a property, sent to each
// such window of the launcher's connection, reads as the server's refusal: Xlib goes on without that server. The
// launcher makes no window of that shape itself.
void InputMethodWatchdog::RefuseSelectionQuestions() {
    Window root = DefaultRootWindow(m_own), parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_own, root, &root, &parent, &children, &count))
        return;
    // The ids of the windows the launcher's connection makes (Xlib's questions included).
    const XID base = m_watched->resource_base, mask = m_watched->resource_mask;
    for (unsigned int i = 0; i < count; ++i) {
        const Window window = children[i];
        if ((window & ~mask) != base || window == m_wakeWindow)
            continue;
        // A window that goes meanwhile (its question answered after all) costs an error the trap keeps.
        TrappedXErrors(m_own, [&] {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_own, window, &attributes) || attributes.map_state != IsUnmapped ||
                attributes.x != 0 || attributes.y != 0 || attributes.width != 1 || attributes.height != 1 ||
                attributes.border_width != 1)
                return;
            XEvent refusal{};
            refusal.xselection.type = SelectionNotify;
            refusal.xselection.requestor = window;
            refusal.xselection.property = None;
            refusal.xselection.time = CurrentTime;
            XSendEvent(m_own, window, False, NoEventMask, &refusal);
        });
    }
    if (children)
        XFree(children);
}

void InputMethodWatchdog::Run() {
    std::unique_lock guard(m_lock);
    uint64_t seen = 0;
    while (true) {
        const auto begun = [&] { return m_stop || m_calls != seen; };
        if (!m_askedOwner) {
            m_changed.wait(guard, begun);
        } else if (!m_changed.wait_for(guard, kLookInterval, begun)) {
            guard.unlock();
            const bool done = AskServer();
            guard.lock();
            if (done)
                m_askedOwner = 0;
            continue;
        }
        if (m_stop)
            return;
        seen = m_calls;
        // An opening takes whichever server is there now: one it finds unanswering is asked anew.
        if (m_kind == Kind::Open)
            m_askedOwner = 0;
        if (!WatchCall(guard, seen) || !m_serverAtom)
            continue;
        guard.unlock();
        const unsigned long owner = ServerNameOwner();
        if (owner && owner != m_askedOwner) {
            // Answers to an earlier asking tell nothing of now.
            XSync(m_own, False);
            XEvent event;
            while (XCheckTypedWindowEvent(m_own, m_askWindow, SelectionNotify, &event)) {
            }
            m_asked = {};
        }
        guard.lock();
        m_askedOwner = owner;
    }
}

bool InputMethodWatchdog::WatchCall(std::unique_lock<std::mutex>& guard, uint64_t call) {
    const Kind kind = m_kind;
    const auto ended = [&] { return m_stop || !m_running || m_calls != call; };
    if (kind == Kind::Open) {
        guard.unlock();
        m_servers = ServerOwners();
        guard.lock();
        m_serversNoted = true;
        m_changed.notify_all();
    }
    // Most calls are answered before the first look. One being cut gets a message again and again until it
    // returns (Xlib may wait more than once in one call).
    bool cutting = kind == Kind::Drop;
    bool unanswered = false;
    while (!ended()) {
        if (!cutting) {
            if (m_changed.wait_for(guard, kLookInterval, ended))
                break;
            const bool late = std::chrono::steady_clock::now() - m_started >= kTimeLimit;
            guard.unlock();
            const bool gone = ServerGone();
            guard.lock();
            if (!gone && !late)
                continue;
            if (ended())
                break;
            cutting = true;
            unanswered = !gone;
            OutputDebugStringW(gone ? L"keyboard: the input method's server went away during a call; the call "
                                      L"is ended\n"
                                    : L"keyboard: the input method's server did not answer a call in time; the "
                                      L"call is ended\n");
        }
        m_sending = true;
        m_cutShort = true;
        guard.unlock();
        SendBrokenAnswer();
        if (kind == Kind::Open)
            RefuseSelectionQuestions();
        guard.lock();
        m_sending = false;
        m_changed.notify_all();
        m_changed.wait_for(guard, kResendInterval, ended);
    }
    return unanswered;
}

// Any answer will do (the locales, or a refusal): the server reads its messages again. Asked again while none came,
// in case the question went astray.
bool InputMethodWatchdog::AskServer() {
    XEvent event;
    bool answered = false;
    while (XCheckTypedWindowEvent(m_own, m_askWindow, SelectionNotify, &event))
        answered = answered || event.xselection.selection == m_serverAtom;
    if (answered) {
        XDeleteProperty(m_own, m_askWindow, m_answerAtom);
        {
            std::lock_guard guard(m_lock);
            m_serverAnswers = true;
        }
        OutputDebugStringW(L"keyboard: the input method's server answers again; it is taken again\n");
        XEvent wake{};
        wake.xclient.type = ClientMessage;
        wake.xclient.window = m_wakeWindow;
        wake.xclient.format = 32;
        wake.xclient.message_type = m_answersAgainAtom;
        XSendEvent(m_own, m_wakeWindow, False, NoEventMask, &wake);
        XFlush(m_own);
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - m_asked < kAskInterval)
        return false;
    // A server that went (or was replaced) lists itself when it is back.
    if (ServerNameOwner() != m_askedOwner)
        return true;
    XConvertSelection(m_own, m_serverAtom, m_localesAtom, m_answerAtom, m_askWindow, CurrentTime);
    XFlush(m_own);
    m_asked = now;
    return false;
}

} // namespace gui
