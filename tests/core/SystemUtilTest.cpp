/*
 * Creates small folders on disk to see which sets of entries pass as a game folder, and compares
 * the current directory helper with the standard library. A data folder, a settings file and
 * node.dll must all be there.
 */
#include "core/system/SystemUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemUtil, IsGameFolder) {
    struct Case {
        std::vector<std::string> files;
        bool expected;
    };
    const Case cases[] = {
        {{"data/", "GameStartSetting.xml", "node.dll"}, true},
        {{"VKR_Data/", "Resource3D/Setting/GameBasicSetting.xml", "node.dll"}, true},
        {{"data/", "GameStartSetting.xml"}, false},           // no web engine
        {{"GameStartSetting.xml", "node.dll"}, false},        // none of the folders
        {{"data/", "node.dll"}, false},                       // no settings file
        {{"data", "GameStartSetting.xml", "node.dll"}, true}, // a file named "data" counts too
    };
    for (const Case& c : cases) {
        // A new folder for each case, so entries of an earlier case cannot help a later one.
        testsupport::TempDir dir;
        for (const std::string& name : c.files) {
            // A trailing slash asks for a folder; other names become files with arbitrary content.
            if (name.back() == '/')
                std::filesystem::create_directories(dir / name);
            else
                testsupport::WriteFile(dir / name, "x");
        }
        EXPECT_EQ(IsGameFolder(dir.wide()), c.expected) << testing::PrintToString(c.files);
    }
    EXPECT_FALSE(IsGameFolder(L"/nonexistent/folder"));
}

TEST(SystemUtil, CurrentDir) {
    EXPECT_EQ(GetCurrentDir(), std::filesystem::current_path().wstring());
}

} // namespace
