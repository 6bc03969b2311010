#pragma once
// An Xvfb of the test's own on a display number the server picks (-displayfd); stopped by its pid at the end.
// Starting one sets DBUS_SESSION_BUS_ADDRESS=disabled: in the test process: what the test starts on the server
// autolaunches no session bus that would outlive it.
#include <string>
#include <sys/types.h>

namespace testsupport {

// The program's path from $PATH (a name with a slash: that path itself); empty when it is not there.
std::string FindProgram(const std::string& name);

class Xvfb {
public:
    // Starts the server with one screen of that size; Display() is empty when Xvfb is missing or did not start.
    explicit Xvfb(const std::string& screen = "640x480x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // ":N", or empty.
    const std::string& Display() const { return m_display; }
    // Whether the Xvfb program is on PATH (tests skip without it).
    static bool Installed();

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace testsupport
