// Every file the launcher reads whole at start or for a dialog, replaced by something that is no proper file: a
// FIFO, a link to /dev/zero, a folder, a file past the bound of its kind. Each read returns at once with
// nothing read (the launcher goes on as for a missing or broken file), keeps memory small and logs why.
#include "core/files/FileUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/files/TextLineReader.h"
#include "core/serverlist/ServerList.h"
#include "core/serverlist/SvrGroupTree.h"
#include "core/serverlist/YpkContainer.h"
#include "core/settings/UpdateSetting.h"
#include "support/DebugLines.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"
#include "ui/GdiPlusBmp.h"
#include "ui/SkinImage.h"
#include "update/LauncherAppState.h"
#include "windows/FavoritePage.h"
#include "windows/SkinStartup.h"
#include "windows/VerifyRecord.h"
#include "windows/WindowSeams.h"
#include "windows/WindowSizeSetting.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <array>
#include <functional>

namespace {

// Runs the launcher's own readers against a table of paths, with one hostile file after another
// placed at the path a reader uses. The fixture points the process-wide program folder, launcher
// path, settings and skin source into a temporary folder and puts them back afterwards. A table
// row holds the path, its size bound and a callback that reads the file and checks the result. The
// loop places the file, starts a fresh log capture, runs the callback, looks for the path and the
// reason in the log and removes the file. Peak memory is compared once, after the last case.
class HostileFiles : public ::testing::Test {
protected:
    // The old values are saved before they are replaced: they belong to the process, so a later
    // test would otherwise look into a temporary folder that is gone.
    void SetUp() override {
        savedFolder = GetProgramFolder();
        SetProgramFolder(dir.wide());
        savedLauncherPath = GetLauncherAppState().launcherPath;
        GetLauncherAppState().launcherPath = dir.wide() + L"/Launcher.exe";
        // Loopback port 1: a request that did go out would stay on this machine.
        settings.m_VerifyUrl = "https://127.0.0.1:1/verify";
        settings.m_Secretkey = "key";
        SetUpdateSetting(&settings);
        savedSkin = SkinSource;
    }
    void TearDown() override {
        SkinSource = savedSkin;
        SetUpdateSetting(nullptr);
        GetLauncherAppState().launcherPath = savedLauncherPath;
        SetProgramFolder(savedFolder);
        // The password seam holds a lambda that refers to a local counter of the test body, which
        // no longer exists once the body has returned.
        ResetWindowSeams();
    }

    testsupport::TempDir dir;
    CUpdateSetting settings;
    std::wstring savedFolder;
    std::wstring savedLauncherPath;
    SkinSourceRecord savedSkin;
};

TEST_F(HostileFiles, EveryFileReadWholeIsRefusedAtOnceWithAReason) {
    int dialogs = 0;
    // Counts the prompt instead of opening a modal window, and answers false, so the password
    // check ends without a user.
    GetWindowSeams().runPasswordDialog = [&](CWnd*) {
        ++dialogs;
        return false;
    };
    const std::wstring folder = dir.wide();
    struct File {
        const char* name;
        std::string path; // below the program folder
        // Passed to PlaceHostileFile, so that the oversized case is made to suit the limit of this
        // reader.
        size_t bound;
        std::function<void()> read; // reads the file as the launcher does and checks that nothing was read
    };
    const File files[] = {
        {"the password record", "Verify.dat", kSmallFileLimit,
         [&] {
             // The counter runs on over all hostile cases of this row, so the check is for one
             // more prompt than before, not for a fixed number.
             const int before = dialogs;
             EXPECT_FALSE(CheckLauncherPassword(nullptr));
             EXPECT_EQ(dialogs, before + 1) << "treated as no record";
         }},
        {"the favourites", "data/favorite.xml", kSmallFileLimit,
         [&] { EXPECT_TRUE(BuildFavoritePage(folder)) << "the page without favourites"; }},
        {"a skin folder's layout", "OrvanceUI/OrvanceUI_Main.xml", kSmallFileLimit,
         [&] {
             std::array<WindowLayout, 14> layouts;
             EXPECT_FALSE(LoadSkinLayoutsFromFolder(layouts, folder + L"/OrvanceUI/"));
         }},
        {"a skin folder's image", "OrvanceUI/1904800000.PNG", kImageFileLimit,
         [&] {
             // LoadSkinImage gets just the number; the folder and extension come from SkinSource
             // and together give the path of this row. TearDown puts the old source back.
             SkinSource = {true, folder + L"/OrvanceUI/", L".PNG"};
             CGdiPlusBmp image;
             EXPECT_TRUE(LoadSkinImage(&image, 1904800000)) << "the built-in image instead";
         }},
        {"the game's start settings", "Resource3D/Setting/GameStartSetting.xml", kSmallFileLimit,
         [&] {
             GameStartSetting setting;
             LoadStartSettingFiles(StartSettingFilesIn(folder), setting);
             EXPECT_GE(setting.m_ScreenSizeIndex, 0);
         }},
        {"the chosen server's settings", "Resource3D/Setting/ServerList.xml", kListFileLimit,
         [&] {
             std::string text;
             EXPECT_FALSE(LoadYpkFile(folder + L"/Resource3D/Setting/ServerList.xml", text, false));
         }},
        {"the cached server list", "data/SvrListBak/list/LoginServerList.dat", kListFileLimit,
         [&] {
             OrvanceInfo info;
             LauncherConfig config;
             ServerIpTable ips;
             EXPECT_FALSE(
                 LoadServerListFile(info, config, ips, folder + L"/data/SvrListBak/list/LoginServerList.dat"));
         }},
        {"the recent servers", "data/recent/recentsvr7.xml", kSmallFileLimit,
         [&] {
             LauncherConfig config;
             // The group id picks the recent file: 7 goes with recentsvr7.xml in this row's path.
             config.groupid = "7";
             TiXmlDocument list;
             list.Parse("<root><groups><group id=\"1\"/></groups><serverlistv2/></root>");
             EXPECT_FALSE(BuildServerTree(config, &list)) << "the recent group stays empty";
         }},
        {"the installed version list", "vkr_ver.dat", kListFileLimit,
         [&] {
             CTextLineReader reader;
             EXPECT_FALSE(reader.LoadFile(folder + L"/vkr_ver.dat"));
         }},
    };
    // A high-water mark, so one comparison at the end covers the largest read of the whole loop.
    const size_t peakBefore = testsupport::PeakResidentBytes();
    for (const File& file : files) {
        for (const testsupport::HostileCase& hostile : testsupport::HostileCases()) {
            SCOPED_TRACE(std::string(file.name) + " as " + hostile.name);
            const auto path = dir.path() / file.path;
            testsupport::PlaceHostileFile(path, hostile.kind, file.bound);
            // Made anew for each case and before the read, so a reason logged for an earlier case
            // cannot satisfy the checks below.
            testsupport::DebugLines log;
            file.read();
            // Several readers give the same result for a file that is absent. The path in the log
            // shows that this one was really found and refused.
            EXPECT_TRUE(log.Contains(path.wstring())) << "the log names the file";
            EXPECT_TRUE(log.Contains(hostile.reason));
            // One of the cases is a folder, which may need a recursive delete. A link is removed
            // itself and not followed, so its target stays.
            std::filesystem::remove_all(path);
        }
    }
    EXPECT_LT(testsupport::PeakResidentBytes() - peakBefore, size_t{64} << 20) << "nothing was read whole";
}

} // namespace
