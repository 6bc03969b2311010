#pragma once
// A tiny system tray for tests under Xvfb: it owns _NET_SYSTEM_TRAY_S<screen>, announces itself with MANAGER,
// docks the icons that ask (SYSTEM_TRAY_REQUEST_DOCK: reparented into its own strip at the bottom left of the
// screen, 24 x 24 each, left to right) and records the balloon messages it is sent. Its own connection and
// thread; it leaves the tray (and the selection) when destroyed.
#include "platform/gui/window/WinDefs.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class TestTrayHost {
public:
    // Connects to the display; Running() is false when that or taking the selection failed.
    explicit TestTrayHost(const std::string& display, int screen = 0);
    ~TestTrayHost();
    TestTrayHost(const TestTrayHost&) = delete;
    TestTrayHost& operator=(const TestTrayHost&) = delete;

    bool Running() const;
    // The icon windows docked so far, in the order they asked; each listed once it is mapped in its place.
    std::vector<unsigned long> DockedIcons() const;
    // The screen point in the middle of the n-th docked icon.
    POINT IconCentre(size_t index) const;
    // The strip's area on the screen (for screenshots).
    RECT Strip() const;
    // The texts of the balloon messages received complete, in order.
    std::vector<std::string> Balloons() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace testsupport
