#include "support/x11/TestWindowManager.h"

#include "support/WaitUntil.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"

#include <X11/Xlib.h>

#include <csignal>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Starts openbox with `options` on the display; its pid, -1 when it could not be started.
pid_t StartOpenbox(const std::string& program, const std::string& display, std::vector<const char*> options) {
    // The environment is made before the fork: the child of a threaded test only calls exec.
    std::vector<std::string> variables{"DISPLAY=" + display};
    for (char** variable = environ; *variable; ++variable)
        if (std::string_view(*variable).substr(0, 8) != "DISPLAY=")
            variables.emplace_back(*variable);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    options.insert(options.begin(), program.c_str());
    options.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives a test that crashed
        execve(program.c_str(), const_cast<char* const*>(options.data()), environment.data());
        _exit(127);
    }
    return pid;
}

// True once the process has ended (and is reaped), waiting up to `limit`.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
    return WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, limit);
}

} // namespace

bool TestWindowManager::Installed() {
    return !FindProgram("openbox").empty();
}

TestWindowManager::TestWindowManager(const std::string& display, bool replace) : m_display(display) {
    const std::string program = FindProgram("openbox");
    Display* probe = program.empty() ? nullptr : XOpenDisplay(display.c_str());
    if (!probe)
        return;
    // The manager replaced may destroy its selection window between two looks at it.
    const XErrorsIgnored ignored;
    const Atom selection = XInternAtom(probe, "WM_S0", False);
    const Window before = XGetSelectionOwner(probe, selection);
    m_pid = StartOpenbox(program, display,
                         replace ? std::vector<const char*>{"--sm-disable", "--replace"}
                                 : std::vector<const char*>{"--sm-disable"});
    // A manager that replaces another takes the selection first and waits for the other to destroy its selection
    // window as it goes; until then the other may still put a window in a frame of its own.
    const auto tookOver = [&] {
        const Window owner = XGetSelectionOwner(probe, selection);
        XWindowAttributes attributes;
        return owner != None && owner != before &&
               (before == None || !XGetWindowAttributes(probe, before, &attributes));
    };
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
    m_running = m_pid > 0 && WaitUntil(tookOver) && WaitUntil(framed);
    XDestroyWindow(probe, sample);
    XSync(probe, False);
    XCloseDisplay(probe);
}

TestWindowManager::~TestWindowManager() {
    Kill(); // openbox can hang in its own SIGTERM handler
}

bool TestWindowManager::Quit() {
    if (m_pid <= 0)
        return false;
    Display* probe = XOpenDisplay(m_display.c_str());
    if (!probe)
        return false;
    const Atom selection = XInternAtom(probe, "WM_S0", False);
    const pid_t asking = StartOpenbox(FindProgram("openbox"), m_display, {"--exit"});
    if (asking > 0 && !EndsWithin(asking, std::chrono::seconds(10))) {
        kill(asking, SIGKILL);
        waitpid(asking, nullptr, 0);
    }
    // Once it has handed its windows back it gives up the selection.
    const bool left =
        WaitUntil([&] { return Ended() || XGetSelectionOwner(probe, selection) == None; }, std::chrono::seconds(10));
    XCloseDisplay(probe);
    Reap();
    return left;
}

void TestWindowManager::Reap() {
    if (!WaitUntil([&] { return Ended(); }, std::chrono::seconds(2)))
        Kill();
}

void TestWindowManager::Kill() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

bool TestWindowManager::Ended() {
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_pid = -1;
    return m_pid <= 0;
}

} // namespace testsupport
