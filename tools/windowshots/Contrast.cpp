/*
 * Measures how readable the text in a shot is, from the pixels of its picture. For each text
 * drawn, the background colour is estimated from the text's box, then both colours are reduced to
 * luminances and their ratio is set beside the ratio its size needs. Nothing is judged here: a row
 * carries both the measured and the required ratio, and the caller compares them.
 */
#include "Contrast.h"

#include "core/text/TextConv.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

namespace windowshots {

namespace {

// Undoes the sRGB curve, giving 0 to 1. Channel values up to 10 take the straight part, 11 and
// above the power.
double Linear(unsigned channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white gives 1 and black 0. Alpha is ignored.
double Luminance(gui::Argb colour) {
    return 0.2126 * Linear((colour >> 16) & 0xFF) + 0.7152 * Linear((colour >> 8) & 0xFF) +
           0.0722 * Linear(colour & 0xFF);
}

// The largest difference in a single channel, not a sum; the loop stops before the alpha byte.
int Distance(gui::Argb a, gui::Argb b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// Pixels this close to the text colour are the text's own ink or its smoothed edge.
constexpr int kInkDistance = 64;

} // namespace

// The order of the colours does not matter. The 0.05 keeps the divisor above zero: white on black
// is 1.05 / 0.05 = 21.
double ContrastRatio(gui::Argb a, gui::Argb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Tenths of a pixel keep the bold limit in integers: 18 px gives 180 and fails, 19 px gives 190
// and passes.
bool IsLargeText(int pixelSize, bool bold) {
    return pixelSize >= 24 || (bold && pixelSize * 10 >= 187);
}

gui::Argb BackgroundBehind(const gui::Bitmap& picture, const RECT& box, gui::Argb textColour) {
    // Colours are counted in bins of 8 levels a channel (so a soft gradient counts as one colour); the
    // background is the most common colour of the fullest bin. Pixels close to the text colour are its ink and
    // are left out, unless they fill most of the box: then the text stands on its own colour.
    std::map<uint32_t, std::map<gui::Argb, int>> far, near;
    int nearCount = 0, total = 0;
    for (int y = std::max<LONG>(box.top, 0); y < std::min<LONG>(box.bottom, picture.Height()); ++y)
        for (int x = std::max<LONG>(box.left, 0); x < std::min<LONG>(box.right, picture.Width()); ++x) {
            // Alpha is forced to opaque so that equal colours share one count.
            const gui::Argb pixel = picture.Pixel(x, y) | 0xFF000000u;
            const bool ink = Distance(pixel, textColour) < kInkDistance;
            // The mask drops the low three bits of each channel: 0x202225 is counted in bin
            // 0x202020.
            ++(ink ? near : far)[pixel & 0xF8F8F8u][pixel];
            nearCount += ink;
            ++total;
        }
    // The ink bins win above 60 percent: 70 near pixels of 100 give 700 > 600.
    const auto& counted = far.empty() || nearCount * 10 > total * 6 ? near : far;
    // Happens when the box lies wholly outside the picture; the ratio then comes out as 1.
    if (counted.empty())
        return textColour;
    const auto size = [](const std::map<gui::Argb, int>& bin) {
        int count = 0;
        for (const auto& [colour, n] : bin)
            count += n;
        return count;
    };
    // Bins compete by their total: shades of 30, 25 and 20 pixels in one bin beat a flat colour of
    // 40, and the shade with 30 is returned.
    const auto fullest = std::max_element(counted.begin(), counted.end(), [&](const auto& a, const auto& b) {
        return size(a.second) < size(b.second);
    });
    return std::max_element(fullest->second.begin(), fullest->second.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

std::vector<ContrastRow> MeasureContrast(const Shot& shot) {
    std::vector<ContrastRow> rows;
    std::set<std::tuple<std::string, std::wstring, LONG, LONG>> seen;
    for (const ShownText& text : shot.texts) {
        if (text.text.find_first_not_of(L" \t\r\n") == std::wstring::npos || text.box.IsEmpty())
            continue;
        // Colour and size are not in the key, so the first drawing at a place is the one measured.
        if (!seen.insert({text.control, text.text, text.box.left, text.box.top}).second)
            continue;
        ContrastRow row;
        row.window = shot.name;
        row.control = text.control;
        row.text = text.text;
        row.textColour = 0xFF000000u | text.colour;
        row.background = BackgroundBehind(*shot.picture, text.box, row.textColour);
        row.ratio = ContrastRatio(row.textColour, row.background);
        row.required = IsLargeText(text.pixelSize, text.bold) ? 3.0 : 4.5;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string FormatRow(const ContrastRow& row) {
    // Cutting before the UTF-8 conversion avoids splitting a multi-byte sequence; 37 characters
    // plus the dots make 40.
    std::wstring shown = row.text.size() > 40 ? row.text.substr(0, 37) + L"..." : row.text;
    std::replace_if(shown.begin(), shown.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
    const std::string text = WideToUtf8(shown);
    return fmt::format("{:<24} {:<22} \"{}\"  #{:06X} on #{:06X}  {:.2f}:1 (needs {:.1f})", row.window, row.control,
                       text, row.textColour & 0xFFFFFFu, row.background & 0xFFFFFFu, row.ratio, row.required);
}

} // namespace windowshots
