/*
 * Saves, loads and updates the settings classes as XML files and compares the results with fixture
 * files or with the object's own saved text. The classes derive from XmlConvBase, whose
 * m_ClassInfo lists the registered fields with pointers to the members, so the shared tests can
 * run over AllKinds without knowing the members. Loading changes only what the document supplies,
 * and a document that cannot be used must leave both object and file untouched.
 */
#include "core/settings/GameServerList.h"
#include "core/settings/GameStartSetting.h"
#include "core/text/TextConv.h"
#include "core/settings/UpdateInfo.h"
#include "core/settings/UpdateSetting.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::ReadTestData;
using testsupport::TempDir;
using testsupport::WriteFile;

// Every settings class, built fresh and, for the fixture, with the values the fixture holds.
struct SettingsKind {
    // Path relative to the test data folder; the same file serves as expected output for saving
    // and as input for loading.
    const char* fixture;
    std::function<std::unique_ptr<XmlConvBase>()> makeFresh;
    // Applied to a new object before saving. An empty function means that the fixture holds
    // exactly the class's defaults.
    std::function<void(XmlConvBase&)> fillLikeFixture;
};

// A new settings class gets the byte and round-trip tests by adding a row here and a fixture file.
// The list is built on the first call and shared afterwards.
const std::vector<SettingsKind>& AllKinds() {
    static const std::vector<SettingsKind> kinds{
        {"settings/UpdateSetting.xml", [] { return std::make_unique<CUpdateSetting>(); }, [](XmlConvBase&) {}},
        {"settings/GameStartSetting.xml", [] { return std::make_unique<GameStartSetting>(); }, [](XmlConvBase&) {}},
        {"settings/UpdateInfo.xml", [] { return std::make_unique<CUpdateInfo>(); }, [](XmlConvBase&) {}},
        {"settings/ServerList.xml", [] { return std::make_unique<GameServerList>(); },
         [](XmlConvBase& settings) {
             // The cast is valid because the function is used only with the object that makeFresh
             // of the same row creates, a GameServerList.
             auto& list = static_cast<GameServerList&>(settings);
             list.m_ServerInfo = {WideToGb18030(L"1001;东方;127.0.0.1:7000"), WideToGb18030(L"1002;西方")};
             list.m_AreaID = "12";
             // The '&' has to be escaped in XML, so this value also checks the escaping in the
             // saved bytes.
             list.m_RegisterUrl = "http://reg.example/r?a=1&b=2";
         }},
    };
    return kinds;
}

std::string SaveToText(const XmlConvBase& settings, const TempDir& dir, const std::string& name = "saved.xml") {
    const auto path = dir / name;
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile(path.wstring()));
    return ReadFile(path);
}

// Pins the exact output, including field order, encoding and line ends, so a change in the writer
// shows up even if the reader would accept it.
TEST(SettingsFile, SaveWritesTheFixtureByteForByte) {
    for (const SettingsKind& kind : AllKinds()) {
        TempDir dir;
        auto settings = kind.makeFresh();
        kind.fillLikeFixture(*settings);
        EXPECT_EQ(SaveToText(*settings, dir), ReadTestData(kind.fixture)) << kind.fixture;
    }
}

TEST(SettingsFile, EveryClassRoundTripsThroughItsFile) {
    for (const SettingsKind& kind : AllKinds()) {
        // Loading the fixture and saving it again gives the same bytes ...
        TempDir dir;
        auto loaded = kind.makeFresh();
        ASSERT_TRUE(loaded->LoadFile(testsupport::TestDataPath(kind.fixture).wstring())) << kind.fixture;
        EXPECT_EQ(SaveToText(*loaded, dir), ReadTestData(kind.fixture)) << kind.fixture;

        // ... and an object with every member changed comes back equal in a fresh object.
        auto changed = kind.makeFresh();
        // Writes through the registered pointers, so newly registered fields are covered without
        // editing the test. The values are chosen to be awkward: Chinese text, negative numbers,
        // an empty vector entry and markup characters. The float 0.125 is exact in binary, so no
        // rounding can blur the comparison.
        for (const CFieldDesc& field : changed->m_ClassInfo.m_Fields) {
            if (auto* text = std::get_if<std::string*>(&field.address))
                **text = field.name + WideToGb18030(L" 值");
            else if (auto* number = std::get_if<int*>(&field.address))
                **number = -static_cast<int>(field.name.size());
            else if (auto* flag = std::get_if<bool*>(&field.address))
                **flag = !**flag;
            else if (auto* real = std::get_if<float*>(&field.address))
                **real = 0.125f;
            else if (auto* texts = std::get_if<std::vector<std::string>*>(&field.address))
                **texts = {field.name, "", "<&>"};
        }
        const std::string changedText = SaveToText(*changed, dir, "changed.xml");
        auto reloaded = kind.makeFresh();
        ASSERT_TRUE(reloaded->LoadFile((dir / "changed.xml").wstring())) << kind.fixture;
        // Equal texts mean that the changed values survived the file; a field lost on loading
        // would fall back to its default and differ.
        EXPECT_EQ(SaveToText(*reloaded, dir, "reloaded.xml"), changedText) << kind.fixture;
    }
}

TEST(SettingsFile, ServerListRecordsComeBackInOrder) {
    TempDir dir;
    GameServerList written;
    written.m_ServerInfo = {"first", "second"};
    ASSERT_TRUE(written.SaveFile((dir / "ServerList.xml").wstring()));
    GameServerList read;
    // Loading has to replace the vector; appending would leave the stale entry in front.
    read.m_ServerInfo = {"stale"};
    ASSERT_TRUE(read.LoadFile((dir / "ServerList.xml").wstring()));
    EXPECT_EQ(read.m_ServerInfo, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(read.m_JumpServerInfo.empty());
}

// The declared type need not match the member if the value can be converted: m_Timeout is a number
// given as a string, and m_CheckTrojan a flag given as an int. A vector offered for the string
// m_strGroupID is ignored, so 00001 stays.
TEST(SettingsFile, LauncherSettingsKeepDefaultsForWhatTheDocumentLacksOrMistypes) {
    // Members missing (the two file names), unknown, out of order, in another group and of the wrong type.
    const std::string document = R"(<?xml version="1.0" encoding="GB2312" standalone="yes" ?>
<root desc="" ver="1">
    <class classfile="UpdateSetting" name="CUpdateSetting" desc="">
        <group name="oeminfo" desc="OEM">
            <data type="string" name="m_Timeout" value="30" desc="" />
            <data type="string" name="m_NotASetting" value="x" desc="" />
            <data type="int" name="m_CheckTrojan" value="0" desc="" />
            <data type="vector" eref="string" name="m_strGroupID" value="" desc=""><vec value="x" /></data>
            <data type="string" name="m_strOemSvrlstUrl" value="http://a/list.xml;http://b/list.xml" desc="" />
            <data type="int" name="m_DnsTimeout" value="soon" desc="" />
        </group>
        <group name="basic" desc="">
            <data type="bool" name="m_IsMiniClient" value="yes" desc="" />
            <data type="string" name="m_strOrvanceVer" value="7" desc="" />
        </group>
    </class>
</root>
)";
    CUpdateSetting settings;
    ASSERT_TRUE(settings.m_ClassInfo.LoadValueFromText(document, 1));
    EXPECT_EQ(settings.m_strGameExe, "VKR.exe");
    EXPECT_EQ(settings.m_strUpdateExe, "Vudazezore.exe");
    EXPECT_EQ(settings.m_Timeout, 30);
    EXPECT_FALSE(settings.m_CheckTrojan);
    EXPECT_EQ(settings.m_strGroupID, "00001");
    EXPECT_EQ(settings.m_strOemSvrlstUrl, "http://a/list.xml;http://b/list.xml");
    // The word soon is not a number and reads as 0, and yes reads as false for the flag below;
    // neither makes the whole load fail.
    EXPECT_EQ(settings.m_DnsTimeout, 0);
    EXPECT_FALSE(settings.m_IsMiniClient);
    EXPECT_EQ(settings.m_strOrvanceVer, "7");
    EXPECT_EQ(settings.m_strShortCutName, WideToGb18030(L"登录器"));
    EXPECT_EQ(settings.m_strCaption, WideToGb18030(L"自动更新"));
}

// Each input goes through loading from a file, loading from text and updating a file. Besides the
// three refusals, the object must still save like a fresh one and the input file must keep its
// bytes.
TEST(SettingsFile, BadInputLeavesDefaultsAndTheFileAsTheyWere) {
    const std::string fixture = ReadTestData("settings/UpdateSetting.xml");
    // Two bytes for the byte-order mark plus two per fixture byte. The buffer starts as zeros, so
    // the loop fills in just the low bytes and the high bytes stay 0.
    std::string utf16(fixture.size() * 2 + 2, '\0');
    utf16[0] = '\xFF';
    utf16[1] = '\xFE';
    for (size_t i = 0; i < fixture.size(); ++i)
        utf16[2 + 2 * i] = fixture[i];
    // The truncated cases matter most: by the cut, valid fields have already been read, yet none
    // of them may reach the object. The binary case gives its length of 9 explicitly, because a
    // plain C string would end at its first NUL.
    const std::vector<std::pair<const char*, std::string>> inputs{
        {"truncated inside the class", fixture.substr(0, fixture.size() / 2)},
        {"truncated before the root ends", fixture.substr(0, fixture.rfind("</root>"))},
        {"only the declaration", fixture.substr(0, fixture.find('\n') + 1)},
        {"not XML", "m_strGameExe=Other.exe\n"},
        {"UTF-16 with byte-order mark", utf16},
        {"UTF-16 without byte-order mark", utf16.substr(2)},
        {"binary", std::string("\x00\x01\xFF<root\x00", 9)},
    };
    const CUpdateSetting fresh;
    TempDir dir;
    const std::string freshText = SaveToText(fresh, dir, "fresh.xml");
    for (const auto& [name, bytes] : inputs) {
        const auto path = dir / "input.xml";
        WriteFile(path, bytes);
        CUpdateSetting settings;
        EXPECT_FALSE(settings.LoadFile(path.wstring())) << name;
        EXPECT_FALSE(settings.m_ClassInfo.LoadValueFromText(bytes, 1)) << name;
        EXPECT_FALSE(settings.m_ClassInfo.UpdateFile(path.wstring(), 1)) << name;
        EXPECT_EQ(SaveToText(settings, dir, "after.xml"), freshText) << name;
        EXPECT_EQ(ReadFile(path), bytes) << name;
    }
}

// Updating works on the existing file instead of writing a new one: registered values are replaced
// in place and the other content stays, which the byte comparison with the updated fixture proves.
TEST(SettingsFile, UpdateKeepsWhatTheGameWroteAndRewritesRegisteredValues) {
    TempDir dir;
    const auto path = dir / "GameStartSetting.xml";
    WriteFile(path, ReadTestData("settings/GameClientStart.xml"));
    GameStartSetting settings;
    ASSERT_TRUE(settings.LoadFile(path.wstring()));
    EXPECT_EQ(settings.m_ScreenSizeIndex, 1);
    EXPECT_EQ(settings.CameraMax, 40);
    settings.m_ScreenSizeIndex = 5;
    settings.m_IsFullScreen = true;
    ASSERT_TRUE(settings.m_ClassInfo.UpdateFile(path.wstring(), 1));
    EXPECT_EQ(ReadFile(path), ReadTestData("settings/GameClientStart.updated.xml"));
}

TEST(SettingsFile, SaveWithoutPathUsesTheLastLoadedPath) {
    TempDir dir;
    GameStartSetting settings;
    // With no path given and none remembered, saving fails, and the empty folder shows that no
    // stray file was created.
    EXPECT_FALSE(settings.SaveFile(L""));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // The path is kept even when loading fails, so a later save creates the file there.
    const auto path = dir / "missing.xml";
    EXPECT_FALSE(settings.LoadFile(path.wstring()));
    // Changed after the failed load, so reading 4 back proves that the save wrote the current
    // values to the remembered path.
    settings.m_ScreenSizeIndex = 4;
    ASSERT_TRUE(settings.SaveFile(L""));
    GameStartSetting read;
    ASSERT_TRUE(read.LoadFile(path.wstring()));
    EXPECT_EQ(read.m_ScreenSizeIndex, 4);
}

// The document leaves out both folder members, so they keep fullres and fullres/md5 while the two
// given values are taken over.
TEST(SettingsFile, UpdateInfoWithoutResourceFolderKeepsItsDefault) {
    CUpdateInfo info;
    ASSERT_TRUE(info.m_ClassInfo.LoadValueFromText(R"(<root ver="1"><class name="CUpdateInfo"><group name="basic">
        <data type="string" name="m_strClientVer" value="1.0.3" /><data type="string" name="m_VerFileMd5" value="AB" />
        </group></class></root>)",
                                                   1));
    EXPECT_EQ(info.m_strClientVer, "1.0.3");
    EXPECT_EQ(info.m_VerFileMd5, "AB");
    EXPECT_EQ(info.m_strFullResDir, "fullres");
    EXPECT_EQ(info.m_strMainMD5Dir, "fullres/md5");
}

// The members hold GB18030 bytes; the getters ending in W return them as wide text, which must
// match the original names.
TEST(SettingsFile, FileNamesConvertFromGb18030) {
    CUpdateSetting settings;
    settings.m_strGameExe = WideToGb18030(L"游戏.exe");
    settings.m_strUpdateExe = WideToGb18030(L"登录器.exe");
    EXPECT_EQ(settings.GetGameExeW(), L"游戏.exe");
    EXPECT_EQ(settings.GetUpdateExeW(), L"登录器.exe");
}

} // namespace
