#pragma once
// The event loop of a small X client in tests (a tray host, a clipboard owner): a thread that hands each event of
// its connection to a handler until it is stopped. Xlib stays out of this header.
#include <functional>
#include <thread>

struct _XDisplay;
union _XEvent;

namespace testsupport {

class XEventThread {
public:
    XEventThread() = default;
    ~XEventThread() { Stop(); }
    XEventThread(const XEventThread&) = delete;
    XEventThread& operator=(const XEventThread&) = delete;

    // Starts reading `display`'s events (handed to `handle` on the thread); false when it could not start.
    bool Start(_XDisplay* display, std::function<void(_XEvent&)> handle);
    bool Running() const { return m_thread.joinable(); }
    // Stops and joins the thread (before the connection closes); nothing when it does not run.
    void Stop();

private:
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace testsupport
