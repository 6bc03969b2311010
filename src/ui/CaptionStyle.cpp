/*
 * Reads the four caption colours strictly from left to right, shortening the view as it goes.
 */
#include "ui/CaptionStyle.h"

#include <algorithm>
#include <charconv>

std::optional<std::array<uint32_t, 4>> ParseCaptionColours(std::string_view text) {
    std::array<uint32_t, 4> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != ',')
                return std::nullopt;
            text.remove_prefix(1);
        }
        uint32_t value = 0;
        // The end stays inside the view, and parsing must stop exactly six digits on, so "FFF," is
        // refused.
        const char* end = text.data() + std::min<size_t>(text.size(), 6);
        const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
        if (error != std::errc{} || stop != text.data() + 6)
            return std::nullopt;
        // RRGGBB as written to COLORREF's 0x00BBGGRR.
        colours[i] = ((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16);
        text.remove_prefix(6);
    }
    if (!text.empty())
        return std::nullopt;
    return colours;
}
