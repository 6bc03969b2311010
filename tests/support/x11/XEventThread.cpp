/*
 * Runs a thread that sleeps in poll on both the X connection and a pipe, so that Stop can wake it
 * with one byte even when no events come.
 */
#include "support/x11/XEventThread.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

namespace testsupport {

bool XEventThread::Start(Display* display, std::function<void(XEvent&)> handle) {
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0)
        return false;
    m_thread = std::thread([this, display, handle = std::move(handle)] {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        while (true) {
            // Xlib may already have read events into its own queue, where poll can't see them, so
            // the queue is emptied before each sleep.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(event);
            }
            const int ready = poll(fds, 2, -1);
            if ((ready < 0 && errno != EINTR) || (ready > 0 && fds[1].revents))
                return;
        }
    });
    return true;
}

void XEventThread::Stop() {
    if (m_thread.joinable()) {
        const char stop = 1;
        if (write(m_stopPipe[1], &stop, 1) != 1) {
            // One byte into an empty pipe always fits.
        }
        m_thread.join();
    }
    // Closed only after the join, since the thread polls this pipe; the -1 makes a second Stop do
    // nothing.
    for (int& fd : m_stopPipe)
        if (fd >= 0)
            close(std::exchange(fd, -1));
}

} // namespace testsupport
