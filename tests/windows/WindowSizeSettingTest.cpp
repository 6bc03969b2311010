// The window size and mode in the game's settings file and the launcher's converted copies: the list offered by a
// server list, the bytes of the files after a load and a save, the fall-back to the launcher copy, the login name
// taken from a settings text and the marker written once.
#include "core/text/TextConv.h"
#include "support/TempDir.h"
#include "update/GameStart.h"
#include "windows/WindowSizeSetting.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A settings file as the game keeps it (UTF-8), with a login name outside ASCII.
std::string GameFileText(int size, const std::string& encoding = "UTF-8", bool fullScreen = false) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\" standalone=\"yes\" ?>\n"
           "<root desc=\"\" ver=\"1\">\n"
           "    <class classfile=\"GameStartSetting\" name=\"GameStartSetting\" desc=\"\">\n"
           "        <group name=\"StartSetting\" desc=\"\">\n"
           "            <data type=\"string\" name=\"m_LoginName\" value=\"玩家一号\" desc=\"\" />\n"
           "            <data type=\"int\" name=\"m_ScreenSizeIndex\" value=\"" + std::to_string(size) +
           "\" desc=\"\" />\n"
           "            <data type=\"bool\" name=\"m_IsFullScreen\" value=\"" + (fullScreen ? "true" : "false") +
           "\" desc=\"\" />\n"
           "            <data type=\"string\" name=\"Camera\" value=\"40,-45,0,20,30\" desc=\"镜头\" />\n"
           "        </group>\n"
           "    </class>\n"
           "</root>\n";
}

// The same file converted for the settings reader.
std::string ConvertedText(const std::string& gameText) {
    std::string text = Utf8ToGb18030(gameText);
    const size_t declared = text.find("\"UTF-8\"");
    if (declared != std::string::npos)
        text.replace(declared, 7, "\"GB2312\"");
    return text;
}

class WindowSizeFiles : public ::testing::Test {
protected:
    TempDir dir;
    StartSettingFiles files = StartSettingFilesIn(dir.wide());
    GameStartSetting setting;
};

// A whole round as the main dialog runs it: load at start, a server list narrows the list, the selection is
// saved back into the game's file.
struct ListCase {
    const char* name;
    std::string available;
    std::string defaultSize;
    int savedSize;
    bool marker;
    std::vector<int> offered;
    int chosenSize;
};

class WindowSizeRound : public WindowSizeFiles, public ::testing::WithParamInterface<ListCase> {};

TEST_P(WindowSizeRound, OffersSelectsAndSavesTheFiles) {
    const ListCase& c = GetParam();
    WriteFile(files.gameFile, GameFileText(c.savedSize));

    LoadStartSettingFiles(files, setting);
    EXPECT_EQ(ReadFile(files.workCopy), ConvertedText(GameFileText(c.savedSize)));
    EXPECT_EQ(ReadFile(files.launcherCopy), ReadFile(files.workCopy));
    EXPECT_EQ(setting.m_ScreenSizeIndex, c.savedSize);
    EXPECT_EQ(setting.m_LoginName, WideToGb18030(L"玩家一号"));

    const std::optional<WindowSizeChoices> choices =
        ChooseWindowSizes(c.available, c.defaultSize, setting.m_ScreenSizeIndex, c.marker);
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->sizes, c.offered);
    const int chosen = choices->sizes[static_cast<size_t>(choices->selected)];
    EXPECT_EQ(chosen, c.chosenSize);

    SaveStartSettingFiles(files, setting, true, [&](GameStartSetting& s) {
        s.m_ScreenSizeIndex = chosen;
        s.m_IsFullScreen = true;
    });
    EXPECT_EQ(ReadFile(files.gameFile), GameFileText(c.chosenSize, "UTF-8", true));
    EXPECT_EQ(ReadFile(files.launcherCopy), ConvertedText(GameFileText(c.chosenSize, "UTF-8", true)));
    // The game's file is replaced in one step: no temporary file stays beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Resource3D/Setting"),
                            std::filesystem::directory_iterator()),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSizeRound,
    ::testing::Values(ListCase{"DefaultWithoutMarker", "1,5", "5", 1, false, {1, 5, 8}, 5},
                      ListCase{"SavedWinsWithMarker", "1,5", "5", 1, true, {1, 5, 8}, 1},
                      ListCase{"SavedNotOfferedTakesDefault", "1,5", "5", 3, true, {1, 5, 8}, 5},
                      ListCase{"BlanksAndDesktopOnce", "8 , 2", "2", 0, false, {8, 2}, 2},
                      ListCase{"NothingOfferedLeavesDesktop", "9,-1", "5", 4, true, {8}, 8}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// Only the exact "UTF-8" is rewritten: a lower-case declaration stays in the work copy, which then does not load
// as settings; the launcher copy serves and the login name is still taken from the converted text.
TEST_F(WindowSizeFiles, LowerCaseDeclarationIsKept) {
    WriteFile(files.gameFile, GameFileText(1, "utf-8"));
    LoadStartSettingFiles(files, setting);
    EXPECT_EQ(ReadFile(files.workCopy), ConvertedText(GameFileText(1, "utf-8")));
    EXPECT_EQ(setting.m_LoginName, WideToGb18030(L"玩家一号"));
    GameStartSetting launcher;
    EXPECT_TRUE(launcher.m_ClassInfo.LoadValue(files.launcherCopy, 1));
}

TEST(WindowSizeList, EmptyAvailableLeavesTheList) {
    EXPECT_FALSE(ChooseWindowSizes("", "5", 1, true));
}

TEST_F(WindowSizeFiles, BadWorkCopyTakesLauncherCopyAndTheNameFromTheText) {
    const std::string launcherCopy = ConvertedText(GameFileText(3));
    WriteFile(files.launcherCopy, launcherCopy);
    WriteFile(files.gameFile, "<broken><data name=\"m_LoginName\" value=\"新名字\"");

    LoadStartSettingFiles(files, setting);
    EXPECT_EQ(setting.m_ScreenSizeIndex, 3);
    EXPECT_EQ(setting.m_LoginName, WideToGb18030(L"新名字"));
    EXPECT_TRUE(setting.m_SaveLoginName);
    EXPECT_EQ(ReadFile(files.launcherCopy), launcherCopy);
}

TEST_F(WindowSizeFiles, NoUsableCopyWritesTheDefaults) {
    setting.m_ScreenSizeIndex = 42;
    LoadStartSettingFiles(files, setting);
    EXPECT_EQ(setting.m_ScreenSizeIndex, 0);
    GameStartSetting written;
    ASSERT_TRUE(written.m_ClassInfo.LoadValue(files.launcherCopy, 1));
    EXPECT_EQ(written.m_ScreenSizeIndex, 42);
    EXPECT_EQ(written.m_Package, setting.m_Package);
}

// A missing or empty game file never converts the work copy a second time nor empties it.
TEST_F(WindowSizeFiles, UnreadableGameFileKeepsTheWorkCopy) {
    const std::string work = ConvertedText(GameFileText(4));
    for (const bool emptyGameFile : {false, true}) {
        SCOPED_TRACE(emptyGameFile);
        WriteFile(files.workCopy, work);
        if (emptyGameFile)
            WriteFile(files.gameFile, "");
        LoadStartSettingFiles(files, setting);
        EXPECT_EQ(ReadFile(files.workCopy), work);
        EXPECT_EQ(setting.m_LoginName, WideToGb18030(L"玩家一号"));
        EXPECT_EQ(setting.m_ScreenSizeIndex, 4);
    }
}

TEST(WindowSizeText, EntriesAndTheirSizes) {
    EXPECT_EQ(FormatWindowSizeText(1), L"1280 × 1024");
    EXPECT_EQ(FormatWindowSizeText(8), L"0 × 0");
    EXPECT_EQ(FormatWindowSizeText(9), L"");
    EXPECT_EQ(FormatWindowSizeText(-1), L"");
    EXPECT_EQ(WindowSizeOfEntryText(L"1920 × 1080", L"桌面分辨率"), 5);
    EXPECT_EQ(WindowSizeOfEntryText(L"桌面分辨率", L"桌面分辨率"), 8);
    EXPECT_EQ(WindowSizeOfEntryText(L"1920x1080", L"桌面分辨率"), std::nullopt);
}

TEST(LoginName, TakenFromTheSettingsText) {
    const struct {
        std::string text;
        std::string name;
    } cases[] = {
        {R"(<data type="string" name="m_LoginName" value="abc" desc="" />)", "abc"},
        {R"(name="m_LoginName" value="")", ""},
        {R"(name="m_LoginName" value="abc)", ""},
        {R"(name="m_LoginName")", ""},
        {R"(name="m_Login" value="abc")", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractLoginName(c.text), c.name) << c.text;
}

TEST(StartMarker, CreatedOnceInThePlainGroupFolder) {
    TempDir dir;
    const std::optional<std::wstring> marker = StartMarkerPath(dir.wide(), "http://a.example/grp/oemserverlist.xml");
    ASSERT_EQ(marker, dir.wide() + L"/data/SvrListBak/grp/dlq.dat");
    // No folder is made for it.
    WriteMarkerOnce(*marker);
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));

    std::filesystem::create_directories(dir / "data/SvrListBak/grp");
    WriteMarkerOnce(*marker);
    EXPECT_EQ(ReadFile(*marker), "1");
    WriteFile(*marker, "kept");
    WriteMarkerOnce(*marker);
    EXPECT_EQ(ReadFile(*marker), "kept");

    EXPECT_EQ(StartMarkerPath(dir.wide(), "http://a.example/oemserverlist.xml"),
              dir.wide() + L"/data/SvrListBak/a.example/dlq.dat");
    EXPECT_EQ(StartMarkerPath(dir.wide(), "x"), dir.wide() + L"/data/SvrListBak/dlq.dat");
    EXPECT_EQ(StartMarkerPath(dir.wide(), "http://a/b:c/oemserverlist.xml"), std::nullopt);
}

} // namespace
