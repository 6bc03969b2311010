/*
 * Acts as a small system tray: a strip at the bottom left of the screen that docks icons in a row
 * and collects balloon texts. The constructor maps the strip, takes the tray selection, announces
 * itself and starts a reader thread, which hands client messages to Handle(). Handle() writes the
 * icon and balloon lists under the lock, and the getters return copies taken under the same lock.
 * The icon places follow from fixed sizes, so a test can compute where to click.
 */
#include "support/x11/TestTrayHost.h"

#include "support/x11/XEventThread.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace testsupport {

namespace {

constexpr int kIcon = 24;
// Icon i starts at x = 4 + 28 * i, so eight fit: the eighth spans 200 to 224, while a ninth would
// reach 252, past the strip's edge.
constexpr int kStripWidth = 240;
constexpr int kStripHeight = 32;
constexpr long kRequestDock = 0;
constexpr long kBeginMessage = 1;

// A balloon text on its way: the length announced at its beginning and the bytes received so far.
struct PendingBalloon {
    size_t length = 0;
    std::string bytes;
};

} // namespace

struct TestTrayHost::Impl {
    Display* display = nullptr;
    Window strip = 0;
    int screenHeight = 0;
    Atom opcode = 0, messageData = 0;
    XEventThread reader;
    // Guards the three containers below; mutable because the const getters lock it too.
    mutable std::mutex lock;
    std::vector<unsigned long> docked;
    std::vector<std::string> balloons;
    std::map<Window, PendingBalloon> pending;

    void Handle(const XClientMessageEvent& message);
};

void TestTrayHost::Impl::Handle(const XClientMessageEvent& message) {
    if (message.message_type == opcode && message.data.l[1] == kRequestDock) {
        const auto icon = static_cast<Window>(message.data.l[2]);
        size_t index;
        {
            // Held only for the lookup, so that a test asking for the lists does not wait on the X
            // calls that follow.
            std::lock_guard guard(lock);
            if (std::find(docked.begin(), docked.end(), icon) != docked.end())
                return; // docked already
            index = docked.size(); // only this thread docks, so the place stays free until the icon is listed
        }
        // As real trays do: the icon survives the tray (it goes back to the root window when the tray ends).
        XAddToSaveSet(display, icon);
        // The third icon, index 2, goes to x = 4 + 2 * 28 = 60.
        XReparentWindow(display, icon, strip, 4 + static_cast<int>(index) * (kIcon + 4), 4);
        XResizeWindow(display, icon, kIcon, kIcon);
        XMapWindow(display, icon);
        // Listed once it is in its place on the screen: a click a test sends at a listed icon reaches it.
        XSync(display, False);
        std::lock_guard guard(lock);
        // Icons are only ever appended, so a position in DockedIcons() stays the index that
        // IconCentre() expects.
        docked.push_back(icon);
    } else if (message.message_type == opcode && message.data.l[1] == kBeginMessage) {
        std::lock_guard guard(lock);
        // Texts are gathered per window; a new beginning replaces an unfinished text of the same
        // window.
        pending[message.window] = PendingBalloon{static_cast<size_t>(message.data.l[3]), {}};
    } else if (message.message_type == messageData) {
        std::lock_guard guard(lock);
        auto it = pending.find(message.window);
        if (it == pending.end())
            return;
        // A client message carries 20 bytes, so a text of 45 arrives as 20, 20 and 5. Taking no
        // more than what is left drops the padding of the last message and keeps the subtraction
        // from going below zero.
        const size_t take = std::min<size_t>(20, it->second.length - it->second.bytes.size());
        it->second.bytes.append(message.data.b, take);
        if (it->second.bytes.size() == it->second.length) {
            balloons.push_back(it->second.bytes);
            pending.erase(it);
        }
    }
}

TestTrayHost::TestTrayHost(const std::string& displayName, int screen) : m_impl(std::make_unique<Impl>()) {
    Impl& s = *m_impl;
    s.display = XOpenDisplay(displayName.c_str());
    if (!s.display)
        return;
    Display* d = s.display;
    const Window root = RootWindow(d, screen);
    s.screenHeight = DisplayHeight(d, screen);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from framing or moving the strip, on whose exact place IconCentre()
    // and Strip() rely.
    attributes.override_redirect = True;
    attributes.background_pixel = 0x404040;
    s.strip = XCreateWindow(d, root, 0, s.screenHeight - kStripHeight, kStripWidth, kStripHeight, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(d, s.strip);
    s.opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    s.messageData = XInternAtom(d, "_NET_SYSTEM_TRAY_MESSAGE_DATA", False);
    const Atom selection = XInternAtom(d, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    XSetSelectionOwner(d, selection, s.strip, CurrentTime);
    if (XGetSelectionOwner(d, selection) != s.strip)
        return;
    // The MANAGER message on the root window tells programs already running that a tray has
    // appeared. It is sent only after ownership is confirmed, and names the selection and its
    // owner window.
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(d, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection);
    manager.xclient.data.l[2] = static_cast<long>(s.strip);
    XSendEvent(d, root, False, StructureNotifyMask, &manager);
    XSync(d, False);
    s.reader.Start(d, [&s](XEvent& event) {
        if (event.type == ClientMessage)
            s.Handle(event.xclient);
    });
}

TestTrayHost::~TestTrayHost() {
    Impl& s = *m_impl;
    s.reader.Stop();
    if (s.display)
        XCloseDisplay(s.display); // the strip goes, and with it the selection
}

bool TestTrayHost::Running() const {
    return m_impl->reader.Running();
}

std::vector<unsigned long> TestTrayHost::DockedIcons() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->docked;
}

POINT TestTrayHost::IconCentre(size_t index) const {
    // Pure arithmetic, with no check that such an icon is docked. On a screen 768 high, index 1
    // gives x = 4 + 28 + 12 = 44 and y = 768 - 32 + 4 + 12 = 752.
    return POINT{4 + static_cast<int>(index) * (kIcon + 4) + kIcon / 2, m_impl->screenHeight - kStripHeight + 4 + kIcon / 2};
}

RECT TestTrayHost::Strip() const {
    return RECT{0, m_impl->screenHeight - kStripHeight, kStripWidth, m_impl->screenHeight};
}

std::vector<std::string> TestTrayHost::Balloons() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->balloons;
}

} // namespace testsupport
