#include "platform/gui/present/XErrorTrap.h"

#include "platform/os/DebugOutput.h"

#include <mutex>
#include <string>
#include <vector>

#include <X11/Xlib.h>
// Last: it defines macros that clash with the standard headers.
#include <X11/Xlibint.h>

namespace gui {

namespace {

// The requests being trapped on one connection: the first error of those sent from `firstSerial` on is kept.
struct ErrorTrap {
    Display* display = nullptr;
    unsigned long firstSerial = 0;
    int error = 0;
};

// Requests of one connection, from `firstSerial` to `lastSerial`, whose sends may find their window gone.
constexpr unsigned long kStillOpen = ~0UL;
struct SendsSpan {
    Display* display = nullptr;
    unsigned long firstSerial = 0;
    unsigned long lastSerial = kStillOpen;
};

// The traps running now, one per connection at most (a trap holds its connection's lock); threads of other
// connections trap at the same time. The spans of sends whose errors may still come in.
struct RunningTraps {
    std::mutex lock;
    std::vector<ErrorTrap*> traps;
    std::vector<SendsSpan> sends;
};

RunningTraps& Traps() {
    static auto* traps = new RunningTraps;
    return *traps;
}

// Keeps the error when a trap waits for it; logs it otherwise. Makes no request: Xlib may call it with the display
// locked by the thread that read the error.
void HandleError(Display* display, const XErrorEvent& error) {
    {
        auto& running = Traps();
        std::lock_guard guard(running.lock);
        for (ErrorTrap* trap : running.traps)
            if (trap->display == display && error.serial >= trap->firstSerial) {
                if (!trap->error)
                    trap->error = error.error_code;
                return;
            }
        if (error.error_code == BadWindow && error.request_code == X_SendEvent)
            for (const SendsSpan& span : running.sends)
                if (span.display == display && error.serial >= span.firstSerial && error.serial <= span.lastSerial)
                    return;
    }
    char text[128] = {};
    XGetErrorText(display, error.error_code, text, sizeof text);
    OutputDebugStringA("X error: " + std::string(text) + " (request " + std::to_string(error.request_code) + "." +
                       std::to_string(error.minor_code) + ", resource " + std::to_string(error.resourceid) + ")\n");
}

int OnProcessWideError(Display* display, XErrorEvent* error) {
    HandleError(display, *error);
    return 0;
}

// Xlib's hook of one connection for one error code, called before the process-wide handler; false means the
// error was dealt with here and goes no further.
Bool OnConnectionError(Display* display, XErrorEvent* error, xError*) {
    HandleError(display, *error);
    return False;
}

} // namespace

void InstallXErrorHandler() {
    static const bool installed = (XSetErrorHandler(OnProcessWideError), true);
    (void)installed;
}

void WatchXErrors(Display* display) {
    // Error code 0 is no error; the hook of the first real code tells whether the others are in place.
    if (XESetWireToError(display, BadRequest, OnConnectionError) == OnConnectionError)
        return;
    for (int code = BadRequest + 1; code < 256; ++code)
        XESetWireToError(display, code, OnConnectionError);
}

int TrappedXErrors(Display* display, const std::function<void()>& requests) {
    WatchXErrors(display);
    ErrorTrap trap{display, NextRequest(display), 0};
    auto& running = Traps();
    {
        std::lock_guard guard(running.lock);
        running.traps.push_back(&trap);
    }
    requests();
    XSync(display, False);
    std::lock_guard guard(running.lock);
    std::erase(running.traps, &trap);
    return trap.error;
}

SendsToWindowsThatMayGo::SendsToWindowsThatMayGo(Display* display)
    : m_display(display), m_firstSerial(NextRequest(display)) {
    auto& running = Traps();
    std::lock_guard guard(running.lock);
    running.sends.push_back({display, m_firstSerial, kStillOpen});
}

SendsToWindowsThatMayGo::~SendsToWindowsThatMayGo() {
    auto& running = Traps();
    std::lock_guard guard(running.lock);
    for (SendsSpan& span : running.sends)
        if (span.display == m_display && span.firstSerial == m_firstSerial && span.lastSerial == kStillOpen) {
            span.lastSerial = NextRequest(m_display) - 1;
            break;
        }
    // The errors of the requests before the last one read have all come in: their spans are done with (most often
    // this one's too, as a call that waited for an answer read past its requests).
    const unsigned long read = LastKnownRequestProcessed(m_display);
    std::erase_if(running.sends, [&](const SendsSpan& span) {
        return span.display == m_display && span.lastSerial != kStillOpen && span.lastSerial < read;
    });
}

} // namespace gui
