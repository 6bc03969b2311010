#include "platform/gui/present/X11InputMethodWatchdog.h"

#include "platform/os/DebugOutput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gui {

namespace {

// How often a waiting call is looked at, and how soon a message follows one that did not end it.
constexpr auto kLookInterval = std::chrono::milliseconds(100);
constexpr auto kResendInterval = std::chrono::milliseconds(20);

} // namespace

InputMethodWatchdog::InputMethodWatchdog(Display* display, unsigned long wakeWindow)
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
        XCloseDisplay(m_own);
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
    XEvent event;
    while (XCheckTypedWindowEvent(m_watched, m_wakeWindow, ClientMessage, &event)) {
    }
    return true;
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

void InputMethodWatchdog::Run() {
    std::unique_lock guard(m_lock);
    uint64_t seen = 0;
    while (true) {
        m_changed.wait(guard, [&] { return m_stop || m_calls != seen; });
        if (m_stop)
            return;
        seen = m_calls;
        const Kind kind = m_kind;
        const auto ended = [&] { return m_stop || !m_running || m_calls != seen; };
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
                OutputDebugStringW(gone ? L"keyboard: the input method's server went away during a call; the call "
                                          L"is ended\n"
                                        : L"keyboard: the input method's server did not answer a call in time; the "
                                          L"call is ended\n");
            }
            m_sending = true;
            m_cutShort = true;
            guard.unlock();
            SendBrokenAnswer();
            guard.lock();
            m_sending = false;
            m_changed.notify_all();
            m_changed.wait_for(guard, kResendInterval, ended);
        }
    }
}

} // namespace gui
