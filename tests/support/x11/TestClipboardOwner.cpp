/*
 * Claims an X selection on a connection of its own and serves the text from a reader thread. The
 * constructor takes the selection, checks that the server agrees, and only then starts the reader,
 * which passes each SelectionRequest to Answer(). Owns() therefore simply asks whether the reader
 * runs. After the start the connection is used by the reader thread alone until the destructor has
 * stopped it. The request counter is atomic because the reader raises it while a test reads it.
 */
#include "support/x11/TestClipboardOwner.h"

#include "support/x11/XEventThread.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

namespace testsupport {

struct TestClipboardOwner::Impl {
    Display* display = nullptr;
    Window window = 0;
    Atom selection = 0, utf8 = 0;
    std::string bytes;
    Offers offers = Offers::Utf8AndString;
    std::atomic<int> requests{0};
    XEventThread reader; // stopped before the connection closes

    void Answer(const XSelectionRequestEvent& request);
};

void TestClipboardOwner::Impl::Answer(const XSelectionRequestEvent& request) {
    // Counted before the NeverAnswers check, so a test can see that a request reached the silent
    // owner.
    ++requests;
    if (offers == Offers::NeverAnswers)
        return;
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    // None tells the requestor that the conversion was refused. It stays so for each target but
    // the offered text types, TARGETS included.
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

TestClipboardOwner::TestClipboardOwner(const std::string& displayName, std::string bytes, Offers offers,
                                       const char* selection)
    : m_impl(std::make_unique<Impl>()) {
    Impl& s = *m_impl;
    s.bytes = std::move(bytes);
    s.offers = offers;
    s.display = XOpenDisplay(displayName.c_str());
    if (!s.display)
        return;
    Display* d = s.display;
    s.window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    s.selection = XInternAtom(d, selection, False);
    s.utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, s.selection, s.window, CurrentTime);
    XSync(d, False);
    // XSetSelectionOwner does not say whether it took effect, so the owner is read back; on a
    // mismatch the reader never starts.
    if (XGetSelectionOwner(d, s.selection) != s.window)
        return;
    s.reader.Start(d, [&s](XEvent& event) {
        if (event.type == SelectionRequest)
            s.Answer(event.xselectionrequest);
    });
}

TestClipboardOwner::~TestClipboardOwner() {
    Impl& s = *m_impl;
    s.reader.Stop();
    if (s.display)
        XCloseDisplay(s.display); // the window goes, and with it the selection
}

bool TestClipboardOwner::Owns() const {
    return m_impl->reader.Running();
}

int TestClipboardOwner::Requests() const {
    return m_impl->requests;
}

} // namespace testsupport
