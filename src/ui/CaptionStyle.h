#pragma once
// How a skinned control draws its own caption: the size, weight and colours the skin gives it in the control's
// layout row. A skin that gives none keeps its captions in the pictures, and the control draws no text of its
// own beyond what it always did.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct CaptionStyle {
    int pixelSize = 0;  // 0: the skin sets no style
    bool bold = false;
    // By button state: normal, hover, pressed, grey (disabled); COLORREF values (0x00BBGGRR), held as plain
    // integers so that the layout header, read by the application too, brings no Windows types along.
    std::array<uint32_t, 4> colours{};

    bool IsSet() const { return pixelSize > 0; }
};

// The four state colours from a layout attribute: "RRGGBB,RRGGBB,RRGGBB,RRGGBB" (hexadecimal, in the order of
// the states). Nothing for any other text.
std::optional<std::array<uint32_t, 4>> ParseCaptionColours(std::string_view text);
