#pragma once
// A file descriptor closed on every way out of the scope that opened it.
#include <cerrno>
#include <unistd.h>

namespace platform {

class OwnedFd {
public:
    explicit OwnedFd(int fd) : m_fd(fd) {}
    // Keeps errno: a caller reads why the step before failed after the descriptor is gone.
    ~OwnedFd() {
        if (m_fd >= 0) {
            const int error = errno;
            ::close(m_fd);
            errno = error;
        }
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failed close (a write the file system could not complete) is seen.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace platform
