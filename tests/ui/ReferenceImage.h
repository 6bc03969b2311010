#pragma once
// Rendered controls and windows compared with the reference pictures kept under tests/data. A pixel counts as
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

// A pixel differs when a channel differs by more than this; a picture matches while at most
// kReferenceAllowedShare of its pixels differ.
inline constexpr int kReferenceChannelTolerance = 24;
inline constexpr double kReferenceAllowedShare = 0.01;

// The share of pixels of two pictures of the same size that differ, leaving out `edge` pixels along the border;
// 1 for pictures of different sizes.
inline double ReferenceDifference(const gui::Bitmap& a, const gui::Bitmap& b, int edge = 0) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() <= 2 * edge || a.Height() <= 2 * edge)
        return 1.0;
    int different = 0;
    for (int y = edge; y < a.Height() - edge; ++y)
        for (int x = edge; x < a.Width() - edge; ++x)
            if (ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)) > kReferenceChannelTolerance)
                ++different;
    return static_cast<double>(different) / ((a.Width() - 2 * edge) * (a.Height() - 2 * edge));
}

// `folder`: the folder of the references under tests/data.
inline void ExpectMatchesReference(const gui::Bitmap& render, const std::string& name,
                                   const std::string& folder = "ui") {
    const std::filesystem::path reference = TestDataPath(folder + "/" + name + ".png");
    const char* update = std::getenv("LAUNCHER_UPDATE_REFERENCES");
    if ((update && std::string(update) == "1") || !std::filesystem::exists(reference)) {
        std::filesystem::create_directories(reference.parent_path());
        render.SavePng(reference);
        ADD_FAILURE() << "reference written, look at it before keeping it: " << reference;
        return;
    }
    const auto expected = gui::Bitmap::LoadPngFile(reference);
    ASSERT_TRUE(expected) << reference;
    ASSERT_EQ(expected->Width(), render.Width()) << name;
    ASSERT_EQ(expected->Height(), render.Height()) << name;
    const double share = ReferenceDifference(render, *expected);
    if (share > kReferenceAllowedShare) {
        const auto actual = std::filesystem::temp_directory_path() / (name + ".actual.png");
        render.SavePng(actual);
        ADD_FAILURE() << name << ": " << share * 100 << " % of the pixels differ from the reference (render: "
                      << actual << ")";
    }
}

} // namespace testsupport
