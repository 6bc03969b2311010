#include "platform/gui/present/ShapeMask.h"

namespace gui {

std::vector<ShapeRun> KeptRuns(const Bitmap& frame, uint32_t leastAlpha) {
    std::vector<ShapeRun> runs;
    frame.Flush();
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
            const uint32_t pixel = row[x];
            *out++ = (pixel >> 24) == 0xFF ? pixel : 0xFF000000u | Unpremultiply(pixel);
        }
    }
}

} // namespace gui
