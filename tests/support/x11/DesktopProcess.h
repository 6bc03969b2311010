#pragma once
// A program of a player's desktop (a window manager, a panel, the session bus they talk over) run by a test on its
// X server: started in a process group of its own, so that what it starts in turn (a manager's bar, a bus's
// activated services) ends with it; its output kept in a file for the test's failure messages.
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class DesktopProcess {
public:
    // Starts `args` (args[0] looked up on PATH) with DISPLAY=`display` and the variables in `env` ("NAME=value")
    // over the test's own, in the folder of `output`, to which its output (and error) is appended. Started() is
    // false when it could not be.
    DesktopProcess(const std::vector<std::string>& args, const std::string& display,
                   const std::filesystem::path& output, const std::vector<std::string>& env = {});
    // Kills the process group (SIGKILL) when it still runs.
    ~DesktopProcess();
    DesktopProcess(const DesktopProcess&) = delete;
    DesktopProcess& operator=(const DesktopProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Whether the process has ended (it is reaped then); true for one that never started.
    bool Ended();
    // Waits up to `limit` for it to end; true once it has.
    bool EndsWithin(std::chrono::milliseconds limit);
    // Sends `signal` to the process alone.
    void Signal(int signal);
    // Kills the whole group at once (SIGKILL) and reaps the process: nothing it started is left.
    void Kill();

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// A D-Bus session bus of the test's own (dbus-daemon on a socket in `folder`), for the programs of a desktop that
// keep their settings behind one (Xfce's settings daemon is started by it on the first call). Ends, and the
// services it started with it, when this goes.
class TestSessionBus {
public:
    explicit TestSessionBus(const std::filesystem::path& folder);
    // Whether the daemon listens.
    bool Running() const { return m_running; }
    // The variable that points a program at this bus: DBUS_SESSION_BUS_ADDRESS=unix:path=...
    std::string Variable() const;
    // Whether the daemon is installed (package dbus-daemon).
    static bool Installed();

private:
    std::filesystem::path m_socket;
    DesktopProcess m_daemon;
    bool m_running = false;
};

} // namespace testsupport
