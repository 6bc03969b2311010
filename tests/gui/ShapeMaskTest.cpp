// The pixels a shaped X window keeps of its frame: any with alpha under a compositing manager, only the mostly
// opaque ones without (a soft shadow cut away), and those shown in their own colours, opaque; and the margin a
// skin leaves around its body for its own shadow.
#include "platform/gui/present/ShapeMask.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gui;

namespace {

// A frame whose pixels are grey at the given alphas, premultiplied as windows paint them.
std::unique_ptr<Bitmap> FrameOfAlphas(const std::vector<std::vector<uint32_t>>& rows) {
    auto frame = std::make_unique<Bitmap>(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < frame->Height(); ++y)
        for (int x = 0; x < frame->Width(); ++x)
            frame->Row(y)[x] = Premultiply((rows[static_cast<size_t>(y)][static_cast<size_t>(x)] << 24) | 0x808080);
    frame->MarkDirty();
    return frame;
}

TEST(ShapeMask, WithoutCompositingMostlyTransparentPixelsAreCutAway) {
    // A shadow rising to a body and fading out; a row with a lone opaque pixel and a rim just over one half.
    const auto frame = FrameOfAlphas({
        {0, 16, 64, 127, 128, 255, 200, 40},
        {255, 0, 130, 129, 1, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    });
    struct Case {
        const char* name;
        uint32_t leastAlpha;
        std::vector<ShapeRun> runs;
    };
    const Case cases[] = {
        {"a compositor blends: every pixel with alpha stays", kKeptAlphaBlended, {{1, 0, 7}, {0, 1, 1}, {2, 1, 3}}},
        {"nothing blends: pixels under one half go", kKeptAlphaUnblended, {{4, 0, 3}, {0, 1, 1}, {2, 1, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptRuns(*frame, c.leastAlpha), c.runs) << c.name;
}

TEST(ShapeMask, KeptPixelsShowTheirOwnColoursOpaque) {
    Bitmap frame(3, 1);
    frame.Row(0)[0] = 0xFF204060;              // opaque: as it is
    frame.Row(0)[1] = Premultiply(0x80FF8040); // half transparent: its straight colour, not darkened
    frame.Row(0)[2] = 0;                       // transparent: cut away, black if ever shown
    frame.MarkDirty();
    std::vector<uint32_t> pixels{1, 2, 3, 4, 5}; // a buffer left from a larger frame
    OpaqueColours(frame, pixels);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF204060, 0xFFFF8040, 0xFF000000}));
}

TEST(ShapeMask, TheMarginAroundTheBodyReachesItsMostlyOpaquePixels) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> alphas;
        FrameMargins margins;
    };
    const Case cases[] = {
        {"a soft shadow around a body, wider below and right",
         {{0, 16, 40, 40, 16, 0},
          {16, 127, 200, 255, 64, 0},
          {16, 128, 255, 255, 64, 0},
          {0, 40, 64, 64, 40, 0},
          {0, 0, 0, 0, 0, 0}},
         {1, 2, 1, 2}},
        {"pixels apart from each other span the body between them",
         {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 255}, {0, 130, 0, 0, 0}, {0, 0, 0, 0, 0}},
         {1, 0, 1, 1}},
        {"a body to every edge leaves no margin", {{255, 128}, {128, 255}}, {}},
        {"nothing half opaque is no body, and no margin", {{127, 0}, {0, 64}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BodyMargins(*FrameOfAlphas(c.alphas)), c.margins) << c.name;
}

} // namespace
