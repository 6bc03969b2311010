// The launcher program under an X server of the test's own (Xvfb), with the test web engine beside it: the
// server list asks for a web login, so the start button first shows the pop-up web dialog; the login page (a
// scripted page of the test engine) calls WebLogin, and the stand-in game starts with that login command.
#include "LauncherE2E.h"

#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr SIZE kPopUp{351, 383};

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
                if (!testsupport::NearColour(screen.Row(sy)[sx], frame.Row(y)[x], 48))
                    ++differing;
            }
    return static_cast<double>(differing) / all;
}

using WebLoginE2E = testsupport::LauncherE2E;

TEST_F(WebLoginE2E, TheLoginPopUpComesBeforeTheStartAndItsLoginStartsTheGame) {
    const auto frame = gui::Bitmap::LoadPngFile(fs::path(LAUNCHER_TEST_DATA_DIR) / "ui" / "popweb_frame_layout_size.png");
    ASSERT_TRUE(frame);

    // The client: the stand-in game, its installed list (the published one is the same), the test engine.
    ASSERT_TRUE(testsupport::InstallStandInGame(client / "Game.exe"));
    const std::string installedList = "Game.exe 1 0123456789ABCDEF0123456789ABCDEF\n";
    WriteFile(client / "vkr_ver.dat", installedList);
    fs::copy_file(fs::path(TEST_WEB_ENGINE_DIR) / "node.dll", client / "node.dll");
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
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, false));
    // Where the main window, the main dialog (which the pop-up is placed over) and the start button are.
    RECT window{}, dialog{};
    POINT startButton{};
    {
        testsupport::HeadlessLauncherWindows windows(list.Text());
        window = windows.WindowRect();
        windows.Main().GetWindowRect(&dialog);
        startButton = gui::HeadlessDriver::CentreOf(windows.Main().m_BtnStartGame);
    }

    // The login page calls WebLogin once the test has seen the pop-up and made the trigger file.
    const fs::path trigger = dir / "log-in-now";
    WriteFile(dir / "pages.txt", "https://login.example.com/web\tWebLogin\tplayer1\ttok123\t" + trigger.string() + "\n");
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"TEST_WEB_ENGINE_SCRIPT", (dir / "pages.txt").string()}}));

    // The start button (pressed again while the list pass still holds the controls) brings up the pop-up, centred
    // over the main dialog with twice the room below as above.
    const POINT popUp{dialog.left + (dialog.Width() - kPopUp.cx) / 2,
                      dialog.top + (dialog.Height() - kPopUp.cy) * 2 / 3};
    double difference = 1.0;
    bool shown = false;
    for (int attempt = 0; attempt < 30 && !shown; ++attempt) {
        testsupport::ClickAt(display, startButton);
        shown = testsupport::WaitUntil(
            [&] {
                auto screen = Screen();
                difference = screen ? FrameDifference(*screen, popUp, *frame) : 1.0;
                return difference < 0.05;
            },
            std::chrono::milliseconds(1000));
    }
    SaveScreen(shown ? "e2e_web_login_popup.png" : "e2e_no_web_login_popup.png");
    ASSERT_TRUE(shown) << "differing share " << difference << "\n" << Output() << Log();
    // Nothing started before the login.
    EXPECT_TRUE(testsupport::ReadStandInRecords(client).empty());
    EXPECT_EQ(site.server().CountRequests("/client/UpdateInfo.XML"), 0);

    // The page logs in: the start goes on. The list names no Extra servers, so the launcher asks whether to play
    // on, in the skinned box over the main window.
    WriteFile(trigger, "");
    const std::vector<testsupport::StandInRecord> records =
        ClickPlayOnUntilTheGameStarts(testsupport::PlayOnBoxOk(window), std::chrono::seconds(40));
    const bool started = !records.empty();
    if (!started)
        SaveScreen("e2e_web_login_no_game.png");
    ASSERT_TRUE(started) << Output() << Log();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"AutoLogin user=player1 tock=tok123", "server_name=lt1",
                                                         "plat=oem-9", "subpackageid=0", "testserver=false"}));
    // The token never reaches the launcher's log.
    EXPECT_EQ((Output() + Log()).find("tok123"), std::string::npos);
}

} // namespace
