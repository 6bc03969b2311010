#pragma once
// A compositing manager of those players add to a window manager that has none, run by a test on its X server
// (Xvfb composites once one runs): started before the program under test, ready once it owns _NET_WM_CM_S0,
// stopped by its pid, with everything it started, when this goes. Each runs on a configuration of its own, never the
// user's.
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace testsupport {

class DesktopProcess;

enum class CompositorKind {
    PicomShadows, // picom --shadow on its xrender backend, nothing else configured
    PicomSample,  // picom on the sample configuration Debian's package ships, vsync off (Xvfb has none)
};

// How a test names the compositor, and the Debian package it comes in.
const char* NameOf(CompositorKind kind);
const char* PackageOf(CompositorKind kind);

class TestCompositor {
public:
    // Starts the compositor and waits up to 30 s until it owns the compositing manager's selection; Running() is
    // false when it is missing or never took it.
    TestCompositor(const std::string& display, CompositorKind kind);
    ~TestCompositor();
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;

    bool Running() const { return m_running; }
    std::string Output() const;
    static bool Installed(CompositorKind kind);

private:
    TempDir m_folder;
    std::unique_ptr<DesktopProcess> m_process;
    bool m_running = false;
};

} // namespace testsupport
