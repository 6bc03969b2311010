/*
 * Reads the alpha of a frame's pixels to tell which of them a shaped window keeps, what colours
 * they show without blending, and how wide the margin around the body is. Each function flushes
 * the frame before it reads the rows directly.
 */
#include "platform/gui/present/ShapeMask.h"

#include <algorithm>

namespace gui {

std::vector<ShapeRun> KeptRuns(const Bitmap& frame, uint32_t leastAlpha) {
    std::vector<ShapeRun> runs;
    frame.Flush();
    // Alpha is the top byte of the pixel.
    const auto kept = [leastAlpha](uint32_t pixel) { return (pixel >> 24) >= leastAlpha; };
    for (int y = 0; y < frame.Height(); ++y) {
        const uint32_t* row = frame.Row(y);
        int x = 0;
        while (x < frame.Width()) {
            while (x < frame.Width() && !kept(row[x]))
                ++x;
            const int start = x;
            while (x < frame.Width() && kept(row[x]))
                ++x;
            // Empty when the row ended in dropped pixels. With alphas 0, 255, 255, 0, 255 the row
            // gives runs at 1 of width 2 and at 4 of width 1.
            if (x > start)
                runs.push_back(ShapeRun{start, y, x - start});
        }
    }
    return runs;
}

void OpaqueColours(const Bitmap& frame, std::vector<uint32_t>& pixels) {
    frame.Flush();
    const int width = frame.Width();
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(frame.Height()));
    uint32_t* out = pixels.data();
    for (int y = 0; y < frame.Height(); ++y) {
        const uint32_t* row = frame.Row(y);
        for (int x = 0; x < width; ++x) {
            // Opaque pixels are copied as they are; the others are divided by their alpha first,
            // so 0x33330000 becomes 0xFFFF0000.
            const uint32_t pixel = row[x];
            *out++ = (pixel >> 24) == 0xFF ? pixel : 0xFF000000u | Unpremultiply(pixel);
        }
    }
}

FrameMargins BodyMargins(const Bitmap& frame) {
    frame.Flush();
    const int width = frame.Width();
    const int height = frame.Height();
    const auto body = [](uint32_t pixel) { return (pixel >> 24) >= kKeptAlphaUnblended; };
    const auto rowHasBody = [&](int y) { return std::any_of(frame.Row(y), frame.Row(y) + width, body); };
    int top = 0;
    while (top < height && !rowHasBody(top))
        ++top;
    // Without this return the upward search below would run past the first row.
    if (top == height)
        return {};
    int bottom = height - 1;
    while (!rowHasBody(bottom))
        --bottom;
    // Each row in between is looked at only outside the columns the body is known to span: a margin's worth of
    // pixels at either end.
    int left = width;
    // Starting values cross over, so the first body row is searched from both ends until it sets
    // them; later rows can only widen the span.
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint32_t* row = frame.Row(y);
        for (int x = 0; x < left; ++x)
            if (body(row[x])) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (body(row[x])) {
                right = x;
                break;
            }
    }
    // Columns 5 to 9 of a frame 12 wide give a left margin of 5 and a right one of 2.
    return {left, width - 1 - right, top, height - 1 - bottom};
}

} // namespace gui
