#pragma once
// Rendered controls compared with the reference pictures kept under tests/data/ui. A pixel counts as
// different when a channel differs by more than a small amount (text rendering varies a little between font
// versions); a picture matches while few pixels differ. With LAUNCHER_UPDATE_REFERENCES=1 set, or when the
// reference is missing, the render is written as the new reference and the test fails, so that a person
// looks at it before it is kept.
#include "platform/gui/canvas/Bitmap.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline int ChannelDistance(gui::Argb a, gui::Argb b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

inline void ExpectMatchesReference(const gui::Bitmap& render, const std::string& name) {
    const std::filesystem::path reference = TestDataPath("ui/" + name + ".png");
    const char* update = std::getenv("LAUNCHER_UPDATE_REFERENCES");
    if ((update && std::string(update) == "1") || !std::filesystem::exists(reference)) {
        render.SavePng(reference);
        ADD_FAILURE() << "reference written, look at it before keeping it: " << reference;
        return;
    }
    const auto expected = gui::Bitmap::LoadPngFile(reference);
    ASSERT_TRUE(expected) << reference;
    ASSERT_EQ(expected->Width(), render.Width()) << name;
    ASSERT_EQ(expected->Height(), render.Height()) << name;
    constexpr int kChannelTolerance = 24;
    int different = 0;
    for (int y = 0; y < render.Height(); ++y)
        for (int x = 0; x < render.Width(); ++x)
            if (ChannelDistance(render.Pixel(x, y), expected->Pixel(x, y)) > kChannelTolerance)
                ++different;
    const int allowed = render.Width() * render.Height() / 100; // 1 %
    if (different > allowed) {
        const auto actual = std::filesystem::temp_directory_path() / (name + ".actual.png");
        render.SavePng(actual);
        ADD_FAILURE() << name << ": " << different << " pixels differ from the reference (render: " << actual << ")";
    }
}

} // namespace testsupport
