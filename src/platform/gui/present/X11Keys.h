#pragma once
// X key symbols as the window layer takes keys: the virtual key of a key symbol, and the character a key symbol
// stands for where no input method turns keys into text. Xlib stays out of this header.
#include "platform/gui/window/WinDefs.h"

namespace gui {

// The virtual key (VK_*, 'A'-'Z', '0'-'9') of a key symbol; 0 for a key the windows do not know.
UINT VirtualKeyOfKeySym(unsigned long keySym);
// The character of a key symbol: Latin-1 symbols are their own code points, Unicode symbols (0x01000000 plus the
// code point) carry theirs; 0 for any other symbol.
wchar_t CharacterOfKeySym(unsigned long keySym);

} // namespace gui
