#include "support/x11/Xvfb.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string FindProgram(const std::string& name) {
    // A path names the program itself (one built with the tests).
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool Xvfb::Installed() {
    return !FindProgram("Xvfb").empty();
}

Xvfb::Xvfb(const std::string& screen) {
    const std::string program = FindProgram("Xvfb");
    int fds[2];
    if (program.empty() || pipe(fds) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives a test that crashed
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
              "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
    // A program on this server that finds no session bus would autolaunch one through the server (dbus-launch),
    // which outlives the server and the test. Programs the test starts get none, unless the test gives them a bus
    // of its own (TestSessionBus).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

Xvfb::~Xvfb() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace testsupport
