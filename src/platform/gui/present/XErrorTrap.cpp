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

// The traps running now, one per connection at most (a trap holds its connection's lock); threads of other
// connections trap at the same time.
struct RunningTraps {
    std::mutex lock;
    std::vector<ErrorTrap*> traps;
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

} // namespace gui
