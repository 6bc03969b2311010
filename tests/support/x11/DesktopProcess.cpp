#include "support/x11/DesktopProcess.h"

#include "support/WaitUntil.h"
#include "support/x11/Xvfb.h"

#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

DesktopProcess::DesktopProcess(const std::vector<std::string>& args, const std::string& display,
                               const std::filesystem::path& output, const std::vector<std::string>& env) {
    const std::string program = args.empty() ? std::string() : FindProgram(args[0]);
    if (program.empty())
        return;
    // Everything is made before the fork: the child of a threaded test only calls what is safe there.
    std::vector<std::string> variables{"DISPLAY=" + display};
    variables.insert(variables.end(), env.begin(), env.end());
    const auto overridden = [&](std::string_view variable) {
        const std::string_view name = variable.substr(0, variable.find('=') + 1);
        for (const std::string& own : variables)
            if (std::string_view(own).substr(0, own.find('=') + 1) == name)
                return true;
        return false;
    };
    for (char** variable = environ; *variable; ++variable)
        if (!overridden(*variable))
            variables.emplace_back(*variable);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::vector<std::string> copy = args;
    copy[0] = program;
    std::vector<char*> argv;
    for (std::string& arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outputPath = output.string();
    const std::string folder = output.parent_path().string();
    m_pid = fork();
    if (m_pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives a test that crashed
        // In the folder of its output: the test's own working folder may be gone (a test before took it away),
        // and i3 does not start without one.
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in >= 0)
            dup2(in, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execve(argv[0], argv.data(), environment.data());
        _exit(127);
    }
    if (m_pid > 0)
        setpgid(m_pid, m_pid); // also here: a signal to the group may come before the child has run
}

DesktopProcess::~DesktopProcess() {
    Kill();
}

bool DesktopProcess::Ended() {
    if (m_pid <= 0 || m_reaped)
        return true;
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_reaped = true;
    return m_reaped;
}

bool DesktopProcess::EndsWithin(std::chrono::milliseconds limit) {
    return WaitUntil([&] { return Ended(); }, limit);
}

void DesktopProcess::Signal(int signal) {
    if (!Ended())
        kill(m_pid, signal);
}

void DesktopProcess::Kill() {
    if (m_pid <= 0)
        return;
    // The group outlives its leader: what the program started may still run after it ended.
    kill(-m_pid, SIGKILL);
    if (!m_reaped)
        waitpid(m_pid, nullptr, 0);
    m_reaped = true;
}

bool TestSessionBus::Installed() {
    return !FindProgram("dbus-daemon").empty();
}

TestSessionBus::TestSessionBus(const std::filesystem::path& folder)
    : m_socket(folder / "bus"),
      m_daemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + m_socket.string()}, "",
               folder / "bus.txt") {
    // Listening once its socket is there.
    m_running =
        m_daemon.Started() &&
        WaitUntil([&] { return std::filesystem::exists(m_socket) || m_daemon.Ended(); }, std::chrono::seconds(10)) &&
        !m_daemon.Ended();
}

std::string TestSessionBus::Variable() const {
    return "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_socket.string();
}

} // namespace testsupport
