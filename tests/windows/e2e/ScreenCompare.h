#pragma once
// Comparing what an X server shows with the headless rendering of the same windows.
#include "platform/gui/canvas/Bitmap.h"
#include "platform/gui/canvas/GdiTypes.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace testsupport {

// The `area` of a screen picture, opaque; parts outside the screen are black.
inline std::unique_ptr<gui::Bitmap> Crop(const gui::Bitmap& screen, const RECT& area) {
    auto crop = std::make_unique<gui::Bitmap>(area.Width(), area.Height());
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) {
            const int sx = area.left + x, sy = area.top + y;
            const bool inside = sx >= 0 && sy >= 0 && sx < screen.Width() && sy < screen.Height();
            crop->Row(y)[x] = 0xFF000000u | (inside ? screen.Row(sy)[sx] : 0);
        }
    crop->MarkDirty();
    return crop;
}

// Whether two colours (0xRRGGBB, alpha left out) are within `tolerance` in each channel.
inline bool NearColour(uint32_t a, uint32_t b, int tolerance = 24) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The share of pixels that differ by more than `colourTolerance` in a channel (a little: font rendering), leaving
// out `edge` pixels along the border (a window's soft edge, where the desktop below shows through its shadow). 1 for
// pictures of different sizes.
inline double DifferingShare(const gui::Bitmap& a, const gui::Bitmap& b, int edge = 24, int colourTolerance = 48) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() <= 2 * edge || a.Height() <= 2 * edge)
        return 1.0;
    int differing = 0;
    for (int y = edge; y < a.Height() - edge; ++y)
        for (int x = edge; x < a.Width() - edge; ++x)
            if (!NearColour(a.Row(y)[x], b.Row(y)[x], colourTolerance))
                ++differing;
    return static_cast<double>(differing) / ((a.Width() - 2 * edge) * (a.Height() - 2 * edge));
}

} // namespace testsupport
