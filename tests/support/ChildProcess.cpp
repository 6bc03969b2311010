/*
 * Forks a child joined to the parent by one pipe: the child runs the body and writes lines, the
 * parent reads them. The child never leaves the constructor, and the parent reaps it by waiting
 * or, if it has not, in the destructor.
 */
#include "support/ChildProcess.h"

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ChildProcess::ChildProcess(const std::function<int(ChildProcess&)>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        close(fds[0]);
        m_writeFd = fds[1];
        int code = 1;
        try {
            code = body(*this);
        } catch (...) {
            code = 2;
        }
        _exit(code); // no atexit handlers, no test framework clean-up in the child
    }
    // The parent must drop its copy of the write end: a read reports end of file only once no
    // process holds it, and Listen relies on that to return when the child ends.
    close(fds[1]);
    m_readFd = fds[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_waited)
        KillAndWait(SIGKILL);
    if (m_readFd >= 0)
        close(m_readFd);
}

void ChildProcess::Tell(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(m_writeFd, text.data(), text.size());
}

std::string ChildProcess::Listen() {
    std::string line;
    char c = 0;
    while (read(m_readFd, &c, 1) == 1) {
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

int ChildProcess::KillAndWait(int signal) {
    kill(m_pid, signal);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_waited = true;
    return status;
}

int ChildProcess::Wait() {
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_waited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
