#include "support/x11/TestWindowManager.h"

#include "support/WaitUntil.h"
#include "support/x11/Xvfb.h"

#include <X11/Xlib.h>

#include <csignal>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

bool TestWindowManager::Installed() {
    return !FindProgram("openbox").empty();
}

TestWindowManager::TestWindowManager(const std::string& display) {
    const std::string program = FindProgram("openbox");
    Display* probe = program.empty() ? nullptr : XOpenDisplay(display.c_str());
    if (!probe)
        return;
    // The environment is made before the fork: the child of a threaded test only calls exec.
    std::vector<std::string> variables{"DISPLAY=" + display};
    for (char** variable = environ; *variable; ++variable)
        if (std::string_view(*variable).substr(0, 8) != "DISPLAY=")
            variables.emplace_back(*variable);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    const char* args[] = {program.c_str(), "--sm-disable", nullptr};
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives a test that crashed
        execve(program.c_str(), const_cast<char* const*>(args), environment.data());
        _exit(127);
    }
    const Atom selection = XInternAtom(probe, "WM_S0", False);
    m_running = m_pid > 0 && WaitUntil([&] { return XGetSelectionOwner(probe, selection) != None; });
    XCloseDisplay(probe);
}

TestWindowManager::~TestWindowManager() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL); // openbox can hang in its own SIGTERM handler
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace testsupport
