/*
 * Waits for child processes on one background thread and reports each one's end through its
 * callback. ReapChild adds a child to the shared list and wakes the thread, which polls the
 * children's descriptors together with an eventfd, then collects whatever has ended. The list and
 * the stop flag are shared under one lock, which is released during the poll and the callbacks.
 */
#include "platform/os/ChildReaper.h"

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Without process descriptors (an old kernel) children are looked at this often.
constexpr int kPollWithoutDescriptorMs = 200;

// A descriptor that becomes readable when the child ends; -1 when the kernel has none.
int OpenProcessDescriptor(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

class Reaper {
public:
    // Ends the thread; children still running are not waited for.
    ~Reaper() {
        {
            std::lock_guard guard(m_lock);
            // Set before the wake, so the thread finds it at the top of its loop and returns;
            // after the join the list is read without the lock.
            m_stop = true;
        }
        Wake();
        if (m_thread.joinable())
            m_thread.join();
        for (const Child& child : m_children)
            if (child.fd >= 0)
                close(child.fd);
        if (m_wake >= 0)
            close(m_wake);
    }

    void Add(pid_t pid, std::function<void(int)> ended) {
        {
            std::lock_guard guard(m_lock);
            // Created once, before the thread starts, because the thread reads m_wake without the
            // lock.
            if (m_wake < 0)
                m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            m_children.push_back({pid, OpenProcessDescriptor(pid), std::move(ended)});
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        // The thread may be asleep on a list of descriptors that lacks the new child; this makes
        // it build a new one.
        Wake();
    }

private:
    struct Child {
        pid_t pid;
        int fd; // -1 without a process descriptor
        std::function<void(int)> ended;
    };

    void Wake() {
        if (m_wake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
        }
    }

    void Run() {
        for (;;) {
            std::vector<pollfd> fds;
            bool polled = false;
            {
                std::lock_guard guard(m_lock);
                if (m_stop)
                    return;
                fds.push_back({m_wake, POLLIN, 0});
                for (const Child& child : m_children) {
                    // A single child without a descriptor puts the whole poll on the 200 ms
                    // timeout.
                    if (child.fd >= 0)
                        fds.push_back({child.fd, POLLIN, 0});
                    else
                        polled = true;
                }
            }
            if (poll(fds.data(), fds.size(), polled ? kPollWithoutDescriptorMs : -1) < 0 && errno != EINTR)
                return;
            // Resets the counter, which would otherwise keep poll returning at once; being
            // non-blocking, the read also returns when a child caused the wake-up. Draining before
            // collecting leaves a later wake for the next round.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = read(m_wake, &count, sizeof count);
            CollectEnded();
        }
    }

    // Takes every child that has ended out of the list and reports it (outside the lock).
    void CollectEnded() {
        std::vector<std::pair<std::function<void(int)>, int>> reports;
        {
            std::lock_guard guard(m_lock);
            for (auto it = m_children.begin(); it != m_children.end();) {
                int status = 0;
                pid_t result;
                do {
                    // Asks for this pid only, so other children of the process are left alone; 0
                    // means it is still running.
                    result = waitpid(it->pid, &status, WNOHANG);
                } while (result < 0 && errno == EINTR);
                if (result == 0) {
                    ++it;
                    continue;
                }
                // The callback gets the raw wait status, so exit code 3 arrives as 768 (3 << 8),
                // or -1 when waitpid failed.
                reports.emplace_back(std::move(it->ended), result == it->pid ? status : -1);
                if (it->fd >= 0)
                    close(it->fd);
                it = m_children.erase(it);
            }
        }
        // Called without the lock, so a callback may add another child; it runs on the reaper's
        // thread, and a slow one delays the other reports.
        for (auto& [ended, status] : reports)
            if (ended)
                ended(status);
    }

    std::mutex m_lock;
    std::vector<Child> m_children;
    int m_wake = -1;
    bool m_stop = false;
    std::thread m_thread;
};

Reaper& TheReaper() {
    static Reaper reaper;
    return reaper;
}

} // namespace

void ReapChild(pid_t pid, std::function<void(int status)> ended) {
    TheReaper().Add(pid, std::move(ended));
}

} // namespace platform
