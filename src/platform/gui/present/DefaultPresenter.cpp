/*
 * Registers the presenter and its desktop services only once the X display has opened, so a failed
 * attempt sets neither.
 */
#include "platform/gui/present/DefaultPresenter.h"

#include "platform/gui/present/X11Desktop.h"
#include "platform/gui/present/X11Presenter.h"

#include <cstdlib>

namespace gui {

std::shared_ptr<Presenter> InstallDefaultPresenter() {
    const char* display = std::getenv("DISPLAY");
    // A DISPLAY that is set but empty counts as unset.
    if (!display || !*display)
        return nullptr;
    auto presenter = X11Presenter::Open(display);
    if (presenter) {
        SetPresenter(presenter);
        SetDesktop(presenter->Desktop());
    }
    return presenter;
}

} // namespace gui
