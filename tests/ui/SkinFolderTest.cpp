/*
 * Checks how the launcher picks its skin folder: a folder counts only when each layout file named
 * in the window table is there, and a complete skin of the current group goes before the common
 * one. The tests build such folders from the same table inside a temporary program folder and then
 * ask for the choice. The program folder and the update settings are global state, so the fixture
 * sets them for each test and clears them afterwards.
 */
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "support/TempDir.h"
#include "ui/SkinFolder.h"
#include "ui/SkinTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Writes the layout files of the window table into a folder; `skip` names one to leave out.
void WriteLayouts(const std::filesystem::path& folder, const std::wstring& skip = {}) {
    // An existing folder is no error, so a second call can complete a folder that was first
    // written with a file left out.
    std::filesystem::create_directories(folder);
    for (const SkinWindowEntry& entry : SkinWindowTable()) {
        // Table entries without a layout file of their own have nothing to write.
        if (!entry.layoutFile.empty() && entry.layoutFile != skip)
            WriteFile(folder / entry.layoutFile, "<Root/>");
    }
}

std::wstring WithSlash(const std::filesystem::path& folder) {
    return folder.wstring() + L"/";
}

TEST(SkinFolder, UsedOnlyWhenEveryLayoutFileIsThere) {
    TempDir dir;
    EXPECT_FALSE(SkinDirComplete(WithSlash(dir / "missing")));
    EXPECT_FALSE(SkinDirComplete(L""));
    WriteLayouts(dir / "partial", L"OrvanceUI_Login.xml");  // 12 of 13
    EXPECT_FALSE(SkinDirComplete(WithSlash(dir / "partial")));
    WriteLayouts(dir / "full");
    EXPECT_TRUE(SkinDirComplete(WithSlash(dir / "full")));
}

class FindSkinDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(m_dir.wide());
        m_settings.m_strGroupID = "00001";
        SetUpdateSetting(&m_settings);
    }
    void TearDown() override {
        // The global setting points at a member of this fixture and has to be cleared before that
        // member is destroyed.
        SetUpdateSetting(nullptr);
        SetProgramFolder({});
    }
    TempDir m_dir;
    CUpdateSetting m_settings;
};

TEST_F(FindSkinDirTest, PrefersTheGroupsSkinThenTheCommonOneThenNone) {
    EXPECT_EQ(FindSkinDir(), L"");
    WriteLayouts(m_dir / "OrvanceUI");
    EXPECT_EQ(FindSkinDir(), m_dir.wide() + L"/OrvanceUI/");
    WriteLayouts(m_dir / "Extra" / "00001" / "OrvanceUI", L"OrvanceUI_Main.xml");  // incomplete: passed over
    EXPECT_EQ(FindSkinDir(), m_dir.wide() + L"/OrvanceUI/");
    // Adds the missing main layout to the same folder, so that one file alone turns the choice
    // from the common skin to the group's.
    WriteLayouts(m_dir / "Extra" / "00001" / "OrvanceUI");
    EXPECT_EQ(FindSkinDir(), m_dir.wide() + L"/Extra/00001/OrvanceUI/");
}

TEST_F(FindSkinDirTest, AGroupIdThatLeavesTheExtraFolderIsNotFollowed) {
    // "Extra/../OrvanceUI/.." would otherwise resolve to a complete skin outside Extra.
    WriteLayouts(m_dir / "Elsewhere" / "OrvanceUI");
    // Extra has to exist, because the system can't follow "Extra/.." through a missing folder; the
    // lookup would then find nothing even without a check of the group id.
    std::filesystem::create_directories(m_dir / "Extra");
    m_settings.m_strGroupID = "../Elsewhere";
    EXPECT_EQ(FindSkinDir(), L"");
    m_settings.m_strGroupID = "..";
    EXPECT_EQ(FindSkinDir(), L"");
}

} // namespace
