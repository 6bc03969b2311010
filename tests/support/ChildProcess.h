#pragma once
// Runs a function in a forked child process, for tests that need a second process (locks, concurrent writers).
// The child reports through a pipe: it may send one line back to the parent with Tell().
#include <functional>
#include <string>
#include <sys/types.h>

namespace testsupport {

class ChildProcess {
public:
    // `body` runs in the child; its return value is the child's exit code.
    explicit ChildProcess(const std::function<int(ChildProcess&)>& body);
    ~ChildProcess(); // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // In the child: sends a line to the parent.
    void Tell(const std::string& line);
    // In the parent: waits for the child's next line; empty when the child ended without one.
    std::string Listen();
    // In the parent: sends a signal and waits for the child to end; returns the wait status.
    int KillAndWait(int signal);
    // In the parent: waits for the child to end; its exit code, or -1 when it did not exit normally.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_readFd = -1;
    int m_writeFd = -1;
    bool m_waited = false;
};

} // namespace testsupport
