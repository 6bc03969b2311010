#pragma once
// A stand-in for a compositing manager: a program of its own (a connection and a window) that takes and gives up
// the screen's _NET_WM_CM_S0 selection, which is all a program sees of a compositor starting and stopping. It
// composites nothing: Xvfb shows each window's own pixels, as a desktop does once its compositor has stopped.
#include <string>

struct _XDisplay;

namespace testsupport {

class TestCompositorSelection {
public:
    // Connects to the display; owns nothing yet.
    explicit TestCompositorSelection(const std::string& display);
    ~TestCompositorSelection();
    TestCompositorSelection(const TestCompositorSelection&) = delete;
    TestCompositorSelection& operator=(const TestCompositorSelection&) = delete;

    // Takes the selection, or gives it up, and waits until the server names the new owner (its window, or none);
    // false when the server never does.
    bool Own();
    bool Release();

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_selection = 0;
};

} // namespace testsupport
