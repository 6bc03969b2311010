/*
 * Checks where the skin's window layouts come from when no folder is given, when a folder is
 * intact and when one of its layouts is broken. WriteSkinFolder fills a temporary folder with
 * marked layouts, and the tests then read the filled array together with SkinSource, the state
 * shared between loads.
 */
#include "core/files/ResourceBytes.h"
#include "support/TempDir.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"
#include "windows/SkinStartup.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// A skin folder holding the built-in layouts, each marked by a changed position of its first control row so
// that a layout read from the folder can be told from the built-in one.
void WriteSkinFolder(const testsupport::TempDir& folder, int brokenPosition) {
    for (uint32_t position = 0; position < kSkinWindowCount; ++position) {
        const std::wstring& file = FindSkinWindow(position)->layoutFile;
        if (file.empty())
            continue;
        std::string text = LoadResourceBytes(file, L"XML");
        // The searched text is 8 characters long, so the swap keeps the length. A layout without
        // it makes replace throw, since find then returns npos. A brokenPosition of -1 matches no
        // position and leaves every layout whole.
        if (static_cast<int>(position) == brokenPosition)
            text = "<Root><ClassProperty>";
        else
            text.replace(text.find("PosX=\"0\""), 8, "PosX=\"7\"");
        testsupport::WriteFile(folder.path() / file, text);
    }
}

TEST(SkinStartup, ResourcesWithoutAFolder) {
    std::array<WindowLayout, 14> layouts;
    EXPECT_TRUE(InitSkinLayouts(layouts, L""));
    EXPECT_FALSE(SkinSource.m_FromFolder);
    EXPECT_EQ(SkinSource.m_Ext, L".PNG");
    int loaded = 0;
    for (uint32_t position = 0; position < kSkinWindowCount; ++position)
        loaded += layouts[position].loaded ? 1 : 0;
    EXPECT_EQ(loaded, 13) << "every named layout; the window without a file is skipped";
}

TEST(SkinStartup, BrokenFolderLayoutFallsBackToResourcesButKeepsFolderImages) {
    testsupport::TempDir folder;
    const std::wstring path = folder.wide() + L"/";

    std::array<WindowLayout, 14> fromFolder;
    WriteSkinFolder(folder, -1);
    EXPECT_TRUE(InitSkinLayouts(fromFolder, path));
    EXPECT_EQ(fromFolder[0].PosX, 7);

    std::array<WindowLayout, 14> fallback;
    // Rewrites the same folder: only position 2 is broken and position 0 still says 7, so a 0 read
    // there below must come from the resources.
    WriteSkinFolder(folder, 2);
    EXPECT_TRUE(InitSkinLayouts(fallback, path));
    EXPECT_TRUE(SkinSource.m_FromFolder);
    EXPECT_EQ(SkinSource.m_Folder, path);
    EXPECT_EQ(fallback[0].PosX, 0) << "the folder's first layouts were replaced by the built-in ones";
    EXPECT_TRUE(fallback[2].loaded);

    // The folder pass called directly, without the fallback, shows where it stops.
    std::array<WindowLayout, 14> stopped;
    EXPECT_FALSE(LoadSkinLayoutsFromFolder(stopped, path));
    EXPECT_TRUE(stopped[1].loaded);
    EXPECT_FALSE(stopped[3].loaded) << "the pass stops at the first layout that fails";
    // SkinSource outlives the test, while its folder is temporary.
    SkinSource = SkinSourceRecord{};
}

} // namespace
