#include "support/x11/TestClipboardOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

struct TestClipboardOwner::Impl {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, utf8 = 0;
    std::string bytes;
    Offers offers = Offers::Utf8AndString;
    int stopPipe[2] = {-1, -1};
    std::thread reader;
    std::atomic<int> requests{0};

    void Answer(const XSelectionRequestEvent& request);
    void Run();
};

void TestClipboardOwner::Impl::Answer(const XSelectionRequestEvent& request) {
    ++requests;
    if (offers == Offers::NeverAnswers)
        return;
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    answer.property = None;
    const bool offered = request.target == XA_STRING || (request.target == utf8 && offers == Offers::Utf8AndString);
    if (offered && request.property != None) {
        XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        answer.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
    XFlush(display);
}

void TestClipboardOwner::Impl::Run() {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    while (true) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest)
                Answer(event.xselectionrequest);
        }
        const int ready = poll(fds, 2, -1);
        if ((ready < 0 && errno != EINTR) || (ready > 0 && fds[1].revents))
            return;
    }
}

TestClipboardOwner::TestClipboardOwner(const std::string& displayName, std::string bytes, Offers offers)
    : m_impl(std::make_unique<Impl>()) {
    Impl& s = *m_impl;
    s.bytes = std::move(bytes);
    s.offers = offers;
    s.display = XOpenDisplay(displayName.c_str());
    if (!s.display || pipe2(s.stopPipe, O_CLOEXEC) != 0)
        return;
    Display* d = s.display;
    s.window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    s.clipboard = XInternAtom(d, "CLIPBOARD", False);
    s.utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, s.clipboard, s.window, CurrentTime);
    XSync(d, False);
    if (XGetSelectionOwner(d, s.clipboard) != s.window)
        return;
    s.reader = std::thread([&s] { s.Run(); });
}

TestClipboardOwner::~TestClipboardOwner() {
    Impl& s = *m_impl;
    if (s.reader.joinable()) {
        const char stop = 1;
        if (write(s.stopPipe[1], &stop, 1) != 1) {
            // One byte into an empty pipe always fits.
        }
        s.reader.join();
    }
    for (int fd : s.stopPipe)
        if (fd >= 0)
            close(fd);
    if (s.display)
        XCloseDisplay(s.display); // the window goes, and with it the selection
}

bool TestClipboardOwner::Owns() const {
    return m_impl->reader.joinable();
}

int TestClipboardOwner::Requests() const {
    return m_impl->requests;
}

} // namespace testsupport
