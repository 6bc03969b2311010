#pragma once
// The launcher's icon in the sizes built into the program (resources/ICON/launcher-<size>.png, drawn by the
// skin generator): what the presenters give the desktop for the windows and the tray.
#include "platform/gui/canvas/Bitmap.h"

#include <memory>
#include <vector>

namespace gui {

// Every size, smallest first; decoded once. Empty when the program holds no icon.
const std::vector<std::unique_ptr<Bitmap>>& ProgramIcons();
// The smallest size at least `size` pixels wide (the largest when none is); null without an icon.
const Bitmap* ProgramIconFor(int size);

} // namespace gui
