#include "platform/gui/present/XErrorTrap.h"

#include "platform/os/DebugOutput.h"

#include <X11/Xlib.h>

#include <mutex>
#include <string>

namespace gui {

namespace {

// The requests being trapped: the first error of those sent after `firstSerial` on `display` is kept.
struct ErrorTrap {
    std::mutex lock;
    Display* display = nullptr;
    unsigned long firstSerial = 0;
    int error = 0;
};

ErrorTrap& Trap() {
    static auto* trap = new ErrorTrap;
    return *trap;
}

int OnXError(Display* display, XErrorEvent* error) {
    {
        auto& trap = Trap();
        std::lock_guard guard(trap.lock);
        if (display == trap.display && error->serial >= trap.firstSerial) {
            if (!trap.error)
                trap.error = error->error_code;
            return 0;
        }
    }
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    OutputDebugStringA("X error: " + std::string(text) + " (request " + std::to_string(error->request_code) + "." +
                       std::to_string(error->minor_code) + ")\n");
    return 0;
}

} // namespace

void InstallXErrorHandler() {
    static const bool installed = (XSetErrorHandler(OnXError), true);
    (void)installed;
}

int TrappedXErrors(Display* display, const std::function<void()>& requests) {
    InstallXErrorHandler();
    auto& trap = Trap();
    {
        std::lock_guard guard(trap.lock);
        trap.display = display;
        trap.firstSerial = NextRequest(display);
        trap.error = 0;
    }
    requests();
    XSync(display, False);
    std::lock_guard guard(trap.lock);
    trap.display = nullptr;
    return trap.error;
}

} // namespace gui
