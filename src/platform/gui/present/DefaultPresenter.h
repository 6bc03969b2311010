#pragma once
// The presenter of a GUI run: real X windows when DISPLAY names a server that answers, else none (windows then
// live headless, as in tests, and can still be rendered to PNG).
#include "platform/gui/window/Wnd.h"

namespace gui {

// Installs the X11 presenter and its desktop services when $DISPLAY is set and reachable; returns it, or null
// when windows stay headless.
std::shared_ptr<Presenter> InstallDefaultPresenter();

} // namespace gui
