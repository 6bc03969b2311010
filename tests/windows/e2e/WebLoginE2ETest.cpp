// The launcher program under an X server of the test's own (Xvfb), with the test web engine beside it: the
// server list asks for a web login, so the start button first shows the pop-up web dialog; the login page (a
// scripted page of the test engine) calls WebLogin, and the stand-in game starts with that login command.
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/OperatorSite.h"
#include "support/RunProgram.h"
#include "support/SandboxEnv.h"
#include "support/StandInGame.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "ui/SkinTables.h"
#include "windows/MainBgWnd.h"
#include "windows/SkinStartup.h"
#include "windows/WindowIds.h"
#include "windows/WindowTemplates.h"
#include "windows/e2e/PlayOnBox.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr SIZE kScreen{1280, 800};
constexpr SIZE kPopUp{351, 383};

// Where the main window and its start button are on a screen of this size, from the same windows made headless.
struct Places {
    RECT window{};
    RECT dialog{}; // the main dialog, which the pop-up is placed over
    POINT startButton{};
};

Places MainWindowPlaces() {
    std::array<WindowLayout, 14> layouts;
    EXPECT_TRUE(InitSkinLayouts(layouts, L""));
    SetSkinLayouts(layouts);
    RegisterLauncherWindowTemplates();
    testsupport::TempDir programDir;
    const std::wstring savedProgramFolder = GetProgramFolder();
    SetProgramFolder(programDir.wide());
    Places places;
    {
        gui::HeadlessDriver driver(kScreen);
        CMainBgWnd background;
        background.m_MainDlg.runUpdateStart = [] {};
        background.Create(wnd::kTemplateBgWnd);
        background.ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
        background.GetWindowRect(&places.window);
        background.m_MainDlg.GetWindowRect(&places.dialog);
        places.startButton = gui::HeadlessDriver::CentreOf(background.m_MainDlg.m_BtnStartGame);
    }
    SetProgramFolder(savedProgramFolder);
    ClearSkinLayouts();
    return places;
}

// The share of pixels that differ from the frame's reference picture, over the parts the main window below could
// not show: the orange top edge and the close button.
double FrameDifference(const gui::Bitmap& screen, POINT at, const gui::Bitmap& frame) {
    const RECT parts[] = {MakeRect(0, 0, kPopUp.cx, 2), MakeRect(311, 12, 28, 24)};
    int differing = 0, all = 0;
    for (const RECT& part : parts)
        for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x) {
                ++all;
                const int sx = at.x + x, sy = at.y + y;
                if (sx < 0 || sy < 0 || sx >= screen.Width() || sy >= screen.Height()) {
                    ++differing;
                    continue;
                }
                const uint32_t p = screen.Row(sy)[sx], q = frame.Row(y)[x];
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 48) {
                        ++differing;
                        break;
                    }
            }
    return static_cast<double>(differing) / all;
}

TEST(WebLoginE2E, TheLoginPopUpComesBeforeTheStartAndItsLoginStartsTheGame) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    testsupport::TempDir dir;
    testsupport::SandboxEnv sandbox(dir.path());
    testsupport::OperatorSite site;
    const fs::path client = dir / "client";
    const Places places = MainWindowPlaces();
    const auto frame = gui::Bitmap::LoadPngFile(fs::path(LAUNCHER_TEST_DATA_DIR) / "ui" / "popweb_frame_layout_size.png");
    ASSERT_TRUE(frame);

    auto xvfb = std::make_unique<testsupport::Xvfb>(std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy) +
                                                    "x24");
    ASSERT_FALSE(xvfb->Display().empty());
    Display* display = XOpenDisplay(xvfb->Display().c_str());
    ASSERT_NE(display, nullptr);

    // The client: the stand-in game, its installed list (the published one is the same), the test engine.
    fs::create_directories(client / "Resource3D" / "Setting");
    ASSERT_TRUE(testsupport::InstallStandInGame(client / "Game.exe"));
    const std::string installedList = "Game.exe 1 0123456789ABCDEF0123456789ABCDEF\n";
    WriteFile(client / "vkr_ver.dat", installedList);
    fs::copy_file(fs::path(TEST_WEB_ENGINE_DIR) / "node.dll", client / "node.dll");
    // An installed client, so the first-run installer stays away.
    WriteFile(client / "GameStartSetting.xml", "");
    site.server().AddFile("/client/UpdateInfo.XML",
                          testsupport::OperatorSite::UpdateInfoText("1", testsupport::Md5Text(installedList)));
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .Option("oemid", "oem-9")
        .Option("lognurl", "https://login.example.com/web")
        .GroupsXml(R"(<group id="1" expand="true"><name>电信区</name></group>)")
        .Address("dx1", "127.0.0.1:7000")
        .OfficialUpInfo(site.server().Url("/client/UpdateInfo.XML"))
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}, {"groupid", "1"},
                             {"clientname", "lt1"}});

    // The launcher with its settings and the built-in list attached; the published list names this very build.
    CUpdateSetting settings;
    settings.m_strOrvanceVer = "1";
    settings.m_strOemSvrlstUrl = site.server().Url("/m0/demo/oemserverlist.xml");
    settings.m_strUpdateExe = "Vudazezore.exe";
    settings.m_strGameExe = "Game.exe";
    ASSERT_TRUE(settings.m_ClassInfo.SaveFile((dir / "settings.xml").wstring()));
    WriteFile(dir / "config.xml", list.Text());
    ASSERT_EQ(testsupport::RunProgram({YPKTOOL_PATH, "attach", LAUNCHER_PATH, (client / "Vudazezore.exe").string(),
                                       (dir / "settings.xml").string(), (dir / "config.xml").string()},
                                      dir / "tool.txt"),
              0)
        << ReadFile(dir / "tool.txt");
    fs::permissions(client / "Vudazezore.exe", fs::perms::owner_all);
    list.Launcher("1", testsupport::Md5Text(ReadFile(client / "Vudazezore.exe")),
                  site.server().Url("/launcher/Vudazezore.exe"), "");
    site.PublishServerList(list, true);

    // The login page calls WebLogin once the test has seen the pop-up and made the trigger file.
    const fs::path trigger = dir / "log-in-now";
    WriteFile(dir / "pages.txt", "https://login.example.com/web\tWebLogin\tplayer1\ttok123\t" + trigger.string() + "\n");
    setenv("DISPLAY", xvfb->Display().c_str(), 1);
    setenv("TEST_WEB_ENGINE_SCRIPT", (dir / "pages.txt").c_str(), 1);
    const pid_t launcher = testsupport::SpawnProgram({(client / "Vudazezore.exe").string()}, dir / "output.txt");
    unsetenv("TEST_WEB_ENGINE_SCRIPT");
    unsetenv("DISPLAY");
    ASSERT_GT(launcher, 0);
    const auto log = [&] {
        const fs::path file = client / "Log" / "VudazezoreLog_00001.txt";
        return ReadFile(dir / "output.txt") + (fs::exists(file) ? ReadFile(file) : std::string());
    };
    const auto save = [&](const std::string& name) {
        const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
        testsupport::SaveScreenshot(display, 0, MakeRect(0, 0, kScreen.cx, kScreen.cy),
                                    fs::path(folder ? folder : dir.path().string()) / name);
    };

    // The start button (pressed again while the list pass still holds the controls) brings up the pop-up, centred
    // over the main dialog with twice the room below as above.
    const POINT popUp{places.dialog.left + (places.dialog.Width() - kPopUp.cx) / 2,
                      places.dialog.top + (places.dialog.Height() - kPopUp.cy) * 2 / 3};
    double difference = 1.0;
    bool shown = false;
    for (int attempt = 0; attempt < 30 && !shown; ++attempt) {
        testsupport::ClickAt(display, places.startButton);
        shown = testsupport::WaitUntil(
            [&] {
                auto screen = testsupport::Screenshot(display, 0, MakeRect(0, 0, kScreen.cx, kScreen.cy));
                difference = screen ? FrameDifference(*screen, popUp, *frame) : 1.0;
                return difference < 0.05;
            },
            std::chrono::milliseconds(1000));
    }
    save(shown ? "e2e_web_login_popup.png" : "e2e_no_web_login_popup.png");
    ASSERT_TRUE(shown) << "differing share " << difference << "\n" << log();
    // Nothing started before the login.
    EXPECT_TRUE(testsupport::ReadStandInRecords(client).empty());
    EXPECT_EQ(site.server().CountRequests("/client/UpdateInfo.XML"), 0);

    // The page logs in: the start goes on. The list names no Extra servers, so the launcher asks whether to play
    // on, in the skinned box over the main window.
    WriteFile(trigger, "");
    const std::vector<testsupport::StandInRecord> records = testsupport::ClickPlayOnUntilTheGameStarts(
        display, testsupport::PlayOnBoxOk(places.window), client, std::chrono::seconds(40));
    const bool started = !records.empty();
    if (!started)
        save("e2e_web_login_no_game.png");
    ASSERT_TRUE(started) << log();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"AutoLogin user=player1 tock=tok123", "server_name=lt1",
                                                         "plat=oem-9", "subpackageid=0", "testserver=false"}));
    // The token never reaches the launcher's log.
    EXPECT_EQ(log().find("tok123"), std::string::npos);

    kill(launcher, SIGKILL);
    waitpid(launcher, nullptr, 0);
    for (const testsupport::StandInRecord& record : testsupport::ReadStandInRecords(client))
        testsupport::EndStandIn(record.pid, true);
    XCloseDisplay(display);
}

} // namespace
