#include "support/x11/XvfbPresenter.h"

#include "platform/gui/window/Dialog.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>

namespace testsupport {

XvfbPresenter::XvfbPresenter(const std::string& screen, bool underManager, const BeforeOpen& beforeOpen)
    : server(screen) {
    if (server.Display().empty())
        return;
    // Xlib is set up for threads (the presenter's reader is one) before any connection is made, the manager's
    // check of the server among them.
    XInitThreads();
    probe = XOpenDisplay(server.Display().c_str());
    if (!probe)
        return;
    if (underManager) {
        manager = std::make_unique<TestWindowManager>(server.Display());
        if (!manager->Running())
            return;
    }
    if (beforeOpen)
        beforeOpen(server.Display());
    presenter = gui::X11Presenter::Open(server.Display().c_str());
    if (!presenter)
        return;
    m_previous = gui::SetPresenter(presenter);
}

XvfbPresenter::~XvfbPresenter() {
    if (presenter) {
        gui::PumpPending();
        gui::SetPresenter(m_previous);
        presenter.reset();
    }
    if (probe)
        XCloseDisplay(probe);
}

unsigned long XvfbPresenter::WaitUntilShown(CWnd& window) {
    unsigned long shown = 0;
    WaitUntil([&] {
        gui::PumpPending();
        return (shown = presenter->XWindowOf(*window.GetTopLevel())) != 0;
    });
    presenter->Sync();
    return shown;
}

} // namespace testsupport
