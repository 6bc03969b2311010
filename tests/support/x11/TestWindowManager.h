#pragma once
// A real window manager for tests under Xvfb: openbox (a small EWMH manager from Debian) started on the test's
// display, ready once it manages windows (holds the WM_S0 selection and has put a window the test mapped in a frame);
// stopped by its pid when this goes.
#include <string>
#include <sys/types.h>

namespace testsupport {

class TestWindowManager {
public:
    // Starts the manager and waits until it manages the screen; Running() is false when it is missing or never
    // came up.
    explicit TestWindowManager(const std::string& display);
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

    bool Running() const { return m_running; }
    // Whether the manager's program is installed (package openbox; tests skip without it).
    static bool Installed();

private:
    pid_t m_pid = -1;
    bool m_running = false;
};

} // namespace testsupport
