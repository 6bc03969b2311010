#pragma once
// All shots on one picture, each under its name, for the documentation.
#include "Scenes.h"

namespace windowshots {

std::unique_ptr<gui::Bitmap> ContactSheet(const std::vector<const Shot*>& shots);

} // namespace windowshots
