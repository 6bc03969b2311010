#pragma once
// How a skinned control draws its own caption: the size, weight and colours the skin gives it in the control's
// layout row. A skin that gives none keeps its captions in the pictures, and the control draws no text of its
// own beyond what it always did.
#include "platform/gui/canvas/GdiTypes.h"

#include <array>
#include <optional>
#include <string_view>

struct CaptionStyle {
    int pixelSize = 0;  // 0: the skin sets no style
    bool bold = false;
    std::array<COLORREF, 4> colours{};  // by button state: normal, hover, pressed, grey (disabled)

    bool IsSet() const { return pixelSize > 0; }
};

// The four state colours from a layout attribute: "RRGGBB,RRGGBB,RRGGBB,RRGGBB" (hexadecimal, in the order of
// the states). Nothing for any other text.
std::optional<std::array<COLORREF, 4>> ParseCaptionColours(std::string_view text);
