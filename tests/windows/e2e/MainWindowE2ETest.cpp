// The launcher program with its windows on an X server of the test's own (Xvfb), driven only through X input:
// it loads the operator's server list into the tree, the player clicks a server and the start button, the
// pre-launch update runs with the progress dialog showing, the stand-in game starts with the server's command
// line and the launcher goes into the tray (a test tray host). What the X server shows is compared with the
// headless rendering of the same windows.
#include "core/files/ProgramFolder.h"
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/msg/Payload.h"
#include "support/OperatorSite.h"
#include "support/RunProgram.h"
#include "support/SandboxEnv.h"
#include "support/StandInGame.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/x11/TestTrayHost.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/MainBgWnd.h"
#include "windows/WindowIds.h"
#include "windows/WindowTemplates.h"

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

// Where things are on the screen, and what the main window looks like with the list, from the same windows
// rendered headless in this process.
struct Expected {
    RECT window{};
    RECT tree{}; // on the screen
    std::unique_ptr<gui::Bitmap> treePicture;
    POINT server{};
    POINT startButton{};
    std::unique_ptr<gui::Bitmap> picture; // the main window's area of the screen
};

std::unique_ptr<gui::Bitmap> Crop(const gui::Bitmap& screen, const RECT& area) {
    auto crop = std::make_unique<gui::Bitmap>(area.Width(), area.Height());
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x)
            crop->Row(y)[x] = 0xFF000000u | screen.Row(area.top + y)[area.left + x];
    crop->MarkDirty();
    return crop;
}

// The share of pixels that differ by more than a little in a channel (font rendering), leaving out `edge`
// pixels along the border (a window's soft edge, where the desktop below shows through its shadow).
double DifferingShare(const gui::Bitmap& a, const gui::Bitmap& b, int edge = 24) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() <= 2 * edge || a.Height() <= 2 * edge)
        return 1.0;
    int differing = 0;
    for (int y = edge; y < a.Height() - edge; ++y)
        for (int x = edge; x < a.Width() - edge; ++x) {
            const uint32_t p = a.Row(y)[x], q = b.Row(y)[x];
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 48) {
                    ++differing;
                    break;
                }
        }
    return static_cast<double>(differing) / ((a.Width() - 2 * edge) * (a.Height() - 2 * edge));
}

Expected RenderHeadless(const std::string& listText, const std::wstring& serverName) {
    std::array<WindowLayout, 14> layouts;
    for (int window = 0; window < 14; ++window) {
        const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
        if (!file.empty())
            ParseWindowLayout(layouts[static_cast<size_t>(window)], window, LoadResourceBytes(file, L"XML"));
    }
    SetSkinLayouts(layouts);
    if (GetTextTable().empty())
        LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
    RegisterLauncherWindowTemplates();
    Expected expected;
    // The dialog keeps the game's settings files below the program folder: a folder of the test's own.
    testsupport::TempDir programDir;
    const std::wstring savedProgramFolder = GetProgramFolder();
    SetProgramFolder(programDir.wide());
    {
        gui::HeadlessDriver driver(kScreen);
        CMainBgWnd background;
        background.m_MainDlg.runUpdateStart = [] {};
        background.Create(wnd::kTemplateBgWnd);
        background.ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
        platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList, std::make_unique<std::string>(listText), 1);
        driver.PumpUntilIdle();
        background.GetWindowRect(&expected.window);
        CGdipTreeCtrl& tree = background.m_MainDlg.m_TreeSvrList;
        for (HTREEITEM group = tree.GetRootItem(); group; group = tree.GetNextSiblingItem(group))
            for (HTREEITEM item = tree.GetChildItem(group); item; item = tree.GetNextSiblingItem(item))
                if (tree.GetItemText(item) == serverName) {
                    RECT text;
                    tree.GetItemRect(item, &text, TRUE);
                    POINT centre{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
                    tree.ClientToScreen(&centre);
                    expected.server = centre;
                }
        expected.startButton = gui::HeadlessDriver::CentreOf(background.m_MainDlg.m_BtnStartGame);
        tree.GetWindowRect(&expected.tree);
        const auto screen = driver.Screenshot();
        expected.picture = Crop(*screen, expected.window);
        expected.treePicture = Crop(*screen, expected.tree);
    }
    SetProgramFolder(savedProgramFolder);
    ClearSkinLayouts();
    return expected;
}

std::string Settings(const std::string& listMirrors) {
    CUpdateSetting settings;
    settings.m_strOrvanceVer = "1";
    settings.m_strOemSvrlstUrl = listMirrors;
    settings.m_strUpdateExe = "Vudazezore.exe";
    settings.m_strGameExe = "Game.exe";
    settings.m_bMiniToNotifyIcon = true;
    testsupport::TempDir dir;
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile((dir / "settings.xml").wstring()));
    return ReadFile(dir / "settings.xml");
}

class MainWindowE2E : public ::testing::Test {
protected:
    MainWindowE2E() : sandbox(dir.path()) {}
    ~MainWindowE2E() override {
        if (launcher > 0) {
            kill(launcher, SIGKILL);
            waitpid(launcher, nullptr, 0);
        }
        for (const testsupport::StandInRecord& record : testsupport::ReadStandInRecords(client))
            testsupport::EndStandIn(record.pid, true);
        if (display)
            XCloseDisplay(display);
        trayHost.reset();
        xvfb.reset();
    }

    // The launcher with the settings attached and the built-in list; the list it publishes names this very
    // build (version and MD5), so the launcher does not replace itself.
    void InstallLauncher(testsupport::ServerListBuilder& list) {
        fs::create_directories(client / "Resource3D" / "Setting");
        // An installed client (game settings file and web engine library there), so the first-run installer stays
        // away; the web views are not what this test looks at, so the library is only a placeholder file.
        WriteFile(client / "GameStartSetting.xml", "");
        WriteFile(client / "node.dll", "");
        const std::string listMirrors = site.server().Url("/m0/demo/oemserverlist.xml");
        WriteFile(dir / "settings.xml", Settings(listMirrors));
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
    }

    std::unique_ptr<gui::Bitmap> Screen() {
        return testsupport::Screenshot(display, 0, MakeRect(0, 0, kScreen.cx, kScreen.cy));
    }
    void Save(const gui::Bitmap& picture, const std::string& name) {
        const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
        picture.SavePng(fs::path(folder ? folder : dir.path().string()) / name);
    }
    std::string Log() const {
        const fs::path log = client / "Log" / "VudazezoreLog_00001.txt";
        return fs::exists(log) ? Gb18030ToUtf8(ReadFile(log)) : std::string();
    }

    // The X server outlives everything that talks to it: the destructor ends the launcher and closes the
    // connection first, then the tray host goes, then the server.
    std::unique_ptr<testsupport::Xvfb> xvfb;
    std::unique_ptr<testsupport::TestTrayHost> trayHost;
    testsupport::TempDir dir;
    testsupport::SandboxEnv sandbox;
    testsupport::OperatorSite site;
    fs::path client = dir / "client";
    pid_t launcher = 0;
    Display* display = nullptr;
};

TEST_F(MainWindowE2E, PickAServerStartTheGameAndGoToTheTray) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    xvfb = std::make_unique<testsupport::Xvfb>(std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy) + "x24");
    ASSERT_FALSE(xvfb->Display().empty());
    trayHost = std::make_unique<testsupport::TestTrayHost>(xvfb->Display());
    testsupport::TestTrayHost& tray = *trayHost;
    ASSERT_TRUE(tray.Running());
    display = XOpenDisplay(xvfb->Display().c_str());
    ASSERT_NE(display, nullptr);

    ASSERT_TRUE(testsupport::InstallStandInGame(client / "Game.exe"));
    const std::string installedList = "Game.exe 1 0123456789ABCDEF0123456789ABCDEF\n";
    WriteFile(client / "vkr_ver.dat", installedList);
    // "UpdateInfo.XML" comes slowly, so the progress dialog can be seen while it downloads.
    const std::string updateInfo =
        testsupport::OperatorSite::UpdateInfoText("1", testsupport::Md5Text(installedList));
    site.server().AddSlowFile("/client/UpdateInfo.XML", updateInfo, 2500);
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .Option("oemid", "oem-9")
        .GroupsXml(R"(<group id="1" expand="true" fcolor="00FF00" hcolor="FFFF00"><name>电信区</name></group>)")
        .Address("dx1", "127.0.0.1:7000")
        .OfficialUpInfo(site.server().Url("/client/UpdateInfo.XML"))
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}, {"groupid", "1"}, {"flag", "new"}})
        .Server("龙腾二区", {{"id", "102"}, {"realareaid", "1002"}, {"ip", "dx1"}, {"groupid", "1"}});
    InstallLauncher(list);
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");

    setenv("DISPLAY", xvfb->Display().c_str(), 1);
    launcher = testsupport::SpawnProgram({(client / "Vudazezore.exe").string()}, dir / "output.txt");
    unsetenv("DISPLAY");
    ASSERT_GT(launcher, 0);

    // The downloaded list fills the tree: the screen then shows what the headless windows show.
    std::unique_ptr<gui::Bitmap> shown;
    double share = 1.0;
    const bool matched = testsupport::WaitUntil(
        [&] {
            auto screen = Screen();
            if (!screen)
                return false;
            shown = Crop(*screen, expected.window);
            share = DifferingShare(*shown, *expected.picture);
            // The tree is a small part of the window: it is compared on its own as well.
            return share < 0.02 && DifferingShare(*Crop(*screen, expected.tree), *expected.treePicture, 0) < 0.01;
        },
        std::chrono::seconds(30));
    if (shown)
        Save(*shown, "e2e_main_window.png");
    Save(*expected.picture, "e2e_main_window_headless.png");
    ASSERT_TRUE(matched) << "differing share " << share << "\n" << ReadFile(dir / "output.txt") << Log();

    // The tree is shown before the list pass has ended and the controls are enabled again: the clicks are
    // repeated until the start reaches the operator's site.
    bool updating = false;
    for (int attempt = 0; attempt < 10 && !updating; ++attempt) {
        testsupport::ClickAt(display, expected.server);
        testsupport::ClickAt(display, expected.startButton);
        updating = testsupport::WaitUntil([&] { return site.server().CountRequests("/client/UpdateInfo.XML") > 0; },
                                          std::chrono::milliseconds(1000));
    }
    if (auto screen = Screen(); screen && !updating)
        Save(*screen, "e2e_no_start.png");
    ASSERT_TRUE(updating) << Log();
    // The pre-launch update shows the progress dialog while "UpdateInfo.XML" downloads.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    if (auto screen = Screen())
        Save(*screen, "e2e_progress_dialog.png");

    // The list names no Extra servers: the launcher asks whether to play on, in the skinned box over the main
    // window (its 364 x 164 picture centred across, twice the room above as below; OK at the layout's place,
    // 94 x 28). A click there before the box is up lands on the main window's background and does nothing.
    const POINT okButton{expected.window.left + (expected.window.Width() - 364) / 2 + 126 + 47,
                         expected.window.top + (expected.window.Height() - 164) * 2 / 3 + 112 + 14};
    std::vector<testsupport::StandInRecord> records;
    auto lastClick = std::chrono::steady_clock::now();
    const bool started = testsupport::WaitUntil(
        [&] {
            records = testsupport::ReadStandInRecords(client);
            if (records.empty() && std::chrono::steady_clock::now() - lastClick > std::chrono::milliseconds(700)) {
                testsupport::ClickAt(display, okButton);
                lastClick = std::chrono::steady_clock::now();
            }
            return !records.empty();
        },
        std::chrono::seconds(30));
    if (auto screen = Screen(); screen && !started)
        Save(*screen, "e2e_no_game.png");
    ASSERT_TRUE(started) << ReadFile(dir / "output.txt") << Log();
    ASSERT_EQ(records.size(), 1u);
    std::string shownArgs;
    for (const std::string& arg : records[0].args)
        shownArgs += " [" + arg + "]";
    // Started without a login command: the game takes the chosen server from the saved server list.
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"plat=oem-9", "subpackageid=0", "testserver=false"}))
        << shownArgs;
    const std::string saved = ReadFile(client / "Resource3D" / "Setting" / "ServerList.xml");
    EXPECT_NE(saved.find("101"), std::string::npos);
    EXPECT_EQ(records[0].cwd, client.string());

    // After the start the launcher keeps running in the tray.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return tray.DockedIcons().size() == 1; }, std::chrono::seconds(10)))
        << Log();
    int status = 0;
    EXPECT_EQ(waitpid(launcher, &status, WNOHANG), 0) << "the launcher ended";
    if (auto screen = Screen())
        Save(*screen, "e2e_in_tray.png");

    // A click on the tray icon brings the windows back.
    testsupport::ClickAt(display, tray.IconCentre(0));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            auto screen = Screen();
            return screen && DifferingShare(*Crop(*screen, expected.window), *expected.picture) < 0.02;
        },
        std::chrono::seconds(10)));
    // The balloon of the first minimising into the tray.
    const std::vector<std::string> balloons = tray.Balloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_NE(balloons[0].find("点击这里显示登录器窗口"), std::string::npos) << balloons[0];
}

} // namespace
