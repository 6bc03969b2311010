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
    // Holding WM_S0 is not yet managing: a window mapped while openbox still starts up may stay unmapped for
    // good. Ready once it has put a window of the test's own in a frame (the map is asked again until then).
    const Window root = DefaultRootWindow(probe);
    const Window sample = XCreateSimpleWindow(probe, root, 0, 0, 8, 8, 0, 0, 0);
    const auto framed = [&] {
        XMapWindow(probe, sample);
        XSync(probe, False);
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(probe, sample, &rootReturn, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        return parent != root;
    };
    m_running = m_pid > 0 && WaitUntil(framed);
    XDestroyWindow(probe, sample);
    XCloseDisplay(probe);
}

TestWindowManager::~TestWindowManager() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL); // openbox can hang in its own SIGTERM handler
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace testsupport
