#pragma once
// The contrast of every text in a shot: the colour the text was drawn in against the colour the picture shows
// behind it (the most common colour in the text's box among those far from the text colour), as the WCAG
// contrast ratio of their relative luminances.
#include "Scenes.h"

#include <string>
#include <vector>

namespace windowshots {

struct ContrastRow {
    std::string window;
    std::string control;
    std::wstring text;
    gui::Argb textColour = 0;
    gui::Argb background = 0;
    double ratio = 1;
    double required = 4.5; // 3 for large text
};

// WCAG: 1 (same luminance) to 21 (black on white).
double ContrastRatio(gui::Argb a, gui::Argb b);
// Large text needs less contrast: at least 24 px, or 18.7 px when bold.
bool IsLargeText(int pixelSize, bool bold);
// The colour behind a text in `box` of `picture`, drawn in `textColour`.
gui::Argb BackgroundBehind(const gui::Bitmap& picture, const RECT& box, gui::Argb textColour);
// One row per text the shot shows (a text drawn twice in one place counts once).
std::vector<ContrastRow> MeasureContrast(const Shot& shot);
// "window  control  "text"  #rrggbb on #rrggbb  2.10:1 (needs 4.5)"
std::string FormatRow(const ContrastRow& row);

} // namespace windowshots
