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
    // came up. With `replace` it takes the screen over from the manager running there (openbox --replace), which
    // then ends by itself.
    explicit TestWindowManager(const std::string& display, bool replace = false);
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

    bool Running() const { return m_running; }
    // Asks the manager to quit (openbox --exit on its display), as a player's log-out menu does, and waits up to
    // 10 s for it to let the screen go (its windows handed back, WM_S0 given up); false when it did not. Then
    // reaped as Reap does.
    bool Quit();
    // Waits up to 2 s for a manager that has let the screen go (quit, or replaced by another) to end, and kills it
    // when it does not: openbox at times hangs in its own clean-up after that, on a lock it already holds.
    void Reap();
    // Kills the manager at once (SIGKILL), as a crash ends it: it leaves its windows and properties behind.
    void Kill();
    // Whether its process has ended (quit, killed, or replaced by another manager).
    bool Ended();
    // Whether the manager's program is installed (package openbox; tests skip without it).
    static bool Installed();

private:
    std::string m_display;
    pid_t m_pid = -1;
    bool m_running = false;
};

} // namespace testsupport
