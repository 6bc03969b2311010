#pragma once
// X errors of the launcher's connections. Xlib's default handler ends the process at the first error, and many
// requests name windows of other programs that may be gone by the time the server reads them (a window manager's
// check window left by a manager that crashed, a tray host or selection owner that quit). The launcher's errors are
// logged and the launcher goes on; a request whose error the caller must know of runs trapped.
//
// Xlib has one error handler for the whole process, and other libraries of the process take it: GTK, once the web
// engine library starts it, installs its own (again at each of its error traps), and that one ignores the errors
// of connections GTK did not open. So the launcher hears of its connection's errors through that connection's own
// hook, which Xlib calls before any process-wide handler and which no other library's handler replaces.
#include <functional>

struct _XDisplay;

namespace gui {

// Installs the launcher's process-wide X error handler: the net for the requests of a connection before
// WatchXErrors has been called on it.
void InstallXErrorHandler();

// From now on every error of `display`'s requests reaches the launcher, whatever process-wide handler is installed:
// a trapped one is kept for TrappedXErrors, any other is logged. None ends the process. Called again, it does nothing.
void WatchXErrors(_XDisplay* display);

// Runs `requests` and waits for the server's answer to them; the first X error they caused (an X error code),
// 0 for none. Their errors are not logged. The display must be locked (or used by one thread alone).
int TrappedXErrors(_XDisplay* display, const std::function<void()>& requests);

// While it lives, the requests of `display` (locked all along) send messages to windows of another program that may
// go at any moment, as an input method's transport does to its server's windows: a BadWindow of those sends is no
// fault of the launcher and is not logged, whenever it comes in. Other errors are handled as ever.
class SendsToWindowsThatMayGo {
public:
    explicit SendsToWindowsThatMayGo(_XDisplay* display);
    ~SendsToWindowsThatMayGo();
    SendsToWindowsThatMayGo(const SendsToWindowsThatMayGo&) = delete;
    SendsToWindowsThatMayGo& operator=(const SendsToWindowsThatMayGo&) = delete;

private:
    _XDisplay* m_display;
    unsigned long m_firstSerial;
};

} // namespace gui
