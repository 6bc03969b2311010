#pragma once
// Comparing what an X server shows with the headless rendering of the same windows.
#include "platform/gui/canvas/Bitmap.h"
#include "platform/gui/canvas/GdiTypes.h"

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

// The share of pixels that differ by more than a little in a channel (font rendering), leaving out `edge`
// pixels along the border (a window's soft edge, where the desktop below shows through its shadow). 1 for
// pictures of different sizes.
inline double DifferingShare(const gui::Bitmap& a, const gui::Bitmap& b, int edge = 24) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() <= 2 * edge || a.Height() <= 2 * edge)
        return 1.0;
    int differing = 0;
    for (int y = edge; y < a.Height() - edge; ++y)
        for (int x = edge; x < a.Width() - edge; ++x) {
            const uint32_t p = a.Row(y)[x], q = b.Row(y)[x];
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 48) {
                    ++differing;
                    break;
                }
        }
    return static_cast<double>(differing) / ((a.Width() - 2 * edge) * (a.Height() - 2 * edge));
}

} // namespace testsupport
