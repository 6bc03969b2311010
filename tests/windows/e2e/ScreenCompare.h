#pragma once
// Comparing what an X server shows with the headless rendering of the same windows.
#include "platform/gui/canvas/Bitmap.h"
#include "platform/gui/canvas/GdiTypes.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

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

// A window's frame (premultiplied, as the window layer paints it) and the screen point of its top left corner.
struct PlacedFrame {
    const gui::Bitmap* frame = nullptr;
    POINT place{};
};

// Whether a frame's pixel at a screen point is at least half opaque (false outside the frame).
inline bool MostlyOpaqueAt(const PlacedFrame& shown, int x, int y) {
    const int fx = x - shown.place.x, fy = y - shown.place.y;
    return fx >= 0 && fy >= 0 && fx < shown.frame->Width() && fy < shown.frame->Height() &&
           (shown.frame->Row(fy)[fx] >> 24) >= 128;
}

// The screen points of `window` where its frame, and each of the frames `over` it, are less than half opaque: a
// soft shadow, the rim of a rounded corner. A server that cannot blend (no compositing manager) shows there
// what lies below.
inline std::vector<POINT> MostlyTransparentPoints(const PlacedFrame& window, const std::vector<PlacedFrame>& over = {}) {
    std::vector<POINT> points;
    window.frame->Flush();
    for (int y = 0; y < window.frame->Height(); ++y)
        for (int x = 0; x < window.frame->Width(); ++x) {
            const POINT at{window.place.x + x, window.place.y + y};
            if (MostlyOpaqueAt(window, at.x, at.y))
                continue;
            bool covered = false;
            for (const PlacedFrame& above : over)
                covered = covered || MostlyOpaqueAt(above, at.x, at.y);
            if (!covered)
                points.push_back(at);
        }
    return points;
}

// The share of `points` where the screen's colour differs by more than a little from `expected`, a picture of the
// whole screen; 1 for no points.
inline double DifferingShareAt(const gui::Bitmap& screen, const gui::Bitmap& expected, const std::vector<POINT>& points) {
    int differing = 0;
    for (const POINT& p : points)
        if (p.x < 0 || p.y < 0 || p.x >= screen.Width() || p.y >= screen.Height() || p.x >= expected.Width() ||
            p.y >= expected.Height() || !NearColour(screen.Row(p.y)[p.x], expected.Row(p.y)[p.x], 24))
            ++differing;
    return points.empty() ? 1.0 : static_cast<double>(differing) / static_cast<double>(points.size());
}

} // namespace testsupport
