#pragma once
// Dialog units of the templates' 8-9 pt fonts in pixels (6 x 13 base units): a dialog's controls sit where its
// template puts them without measuring the font.
#include "platform/gui/canvas/GdiTypes.h"

inline RECT DialogUnitsRect(int x, int y, int width, int height) {
    return MakeRect(x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8);
}

inline SIZE DialogUnitsSize(int width, int height) {
    return {width * 3 / 2, height * 13 / 8};
}
