#pragma once
// An Xvfb of the test's own with the X11 presenter installed on it (gui::SetPresenter), and a second
// connection through which the test looks and clicks as a player; all undone when it goes. Asked for, a window
// manager (openbox) runs on it before the presenter opens, so the presenter's windows are managed. Xlib stays out
// of this header.
#include "platform/gui/present/X11Presenter.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/Xvfb.h"

#include <functional>
#include <memory>
#include <string>

struct _XDisplay;

namespace testsupport {

class XvfbPresenter {
public:
    // What a test sets up on the server before the presenter opens (a desktop as the launcher finds it at its
    // start); the test's connection is open by then, so the server outlives the clients it starts and ends.
    using BeforeOpen = std::function<void(const std::string& display)>;
    explicit XvfbPresenter(const std::string& screen = "640x480x24", bool underManager = false,
                           const BeforeOpen& beforeOpen = {});
    ~XvfbPresenter();
    XvfbPresenter(const XvfbPresenter&) = delete;
    XvfbPresenter& operator=(const XvfbPresenter&) = delete;

    // Whether the server, the manager when asked for, the presenter and the test's connection are all up.
    bool Ready() const { return presenter && probe; }
    // Pumps the windows' messages until the window's top-level window has its X window, then waits until the
    // server has handled everything; that X window, or 0 when it never came.
    unsigned long WaitUntilShown(CWnd& window);

    Xvfb server;
    std::unique_ptr<TestWindowManager> manager;
    std::shared_ptr<gui::X11Presenter> presenter;
    _XDisplay* probe = nullptr;

private:
    std::shared_ptr<gui::Presenter> m_previous;
};

} // namespace testsupport
