#pragma once
// X errors of the launcher's connections. Xlib's default handler ends the process at the first error, and many
// requests name windows of other programs that may be gone by the time the server reads them (a window manager's
// check window left by a manager that crashed, a tray host or selection owner that quit). The handler installed
// here logs an error and lets the launcher go on; a request whose error the caller must know of runs trapped.
#include <functional>

struct _XDisplay;

namespace gui {

// Installs the launcher's X error handler (once per process); called before the first request of a connection.
void InstallXErrorHandler();

// Runs `requests` and waits for the server's answer to them; the first X error they caused (an X error code),
// 0 for none. Their errors are not logged. The display must be locked (or used by one thread alone).
int TrappedXErrors(_XDisplay* display, const std::function<void()>& requests);

} // namespace gui
