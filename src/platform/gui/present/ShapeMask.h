#pragma once
// Which pixels of a window's frame an X window shaped to its frame keeps, and how it shows them. Under a
// compositing manager the server blends the frame's alpha, so every pixel with any alpha is kept. Without one
// nothing blends and a kept pixel is drawn at full strength: a pixel the frame leaves mostly transparent (a soft
// shadow, the outer rim of a rounded corner) would show as a solid dark one, so it is cut away with the fully
// transparent ones, and a kept pixel shows its own colour, opaque.
#include "platform/gui/canvas/Bitmap.h"

#include <cstdint>
#include <vector>

namespace gui {

// The least alpha of a kept pixel: with a compositing manager, and without one (about one half).
constexpr uint32_t kKeptAlphaBlended = 1;
constexpr uint32_t kKeptAlphaUnblended = 128;

// Kept pixels side by side on one row of the frame.
struct ShapeRun {
    int x = 0;
    int y = 0;
    int width = 0;
    bool operator==(const ShapeRun&) const = default;
};

// The runs of the frame's pixels whose alpha is at least `leastAlpha`, row by row, left to right.
std::vector<ShapeRun> KeptRuns(const Bitmap& frame, uint32_t leastAlpha);

// The frame as a server that cannot blend shows it: every pixel in its straight colour with full alpha, in
// `pixels` (Width() x Height(), rows packed, resized as needed).
void OpaqueColours(const Bitmap& frame, std::vector<uint32_t>& pixels);

// The widths of the transparent margin around a frame's body, its pixels at least half opaque (the pixels kept
// where nothing blends): the room a skin gives its own soft shadow, from each edge of the frame to the body's
// bounding box. All zero for a body that reaches every edge, and for a frame with no body at all.
struct FrameMargins {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const FrameMargins&) const = default;
};
FrameMargins BodyMargins(const Bitmap& frame);

} // namespace gui
