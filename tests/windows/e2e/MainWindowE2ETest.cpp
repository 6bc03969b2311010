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
#include "support/TestData.h"
#include "support/WaitUntil.h"
#include "support/x11/TestTrayHost.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "windows/DefaultSkin.h"
#include "windows/e2e/ScreenCompare.h"
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "ui/MsgBox.h"
#include "ui/ReferenceImage.h"
#include "windows/MainBgWnd.h"
#include "windows/VersionBox.h"
#include "windows/WindowIds.h"
#include "windows/WindowTemplates.h"
#include "windows/e2e/InstalledLauncher.h"
#include "windows/e2e/PlayOnBox.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testsupport::Crop;
using testsupport::DifferingShare;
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
    POINT repairButton{};
    std::unique_ptr<gui::Bitmap> picture; // the main window's area of the screen
};

Expected RenderHeadless(const std::string& listText, const std::wstring& serverName) {
    testsupport::DefaultSkin skin;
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
        expected.repairButton = gui::HeadlessDriver::CentreOf(background.m_MainDlg.m_BtnRepair);
        tree.GetWindowRect(&expected.tree);
        const auto screen = driver.Screenshot();
        expected.picture = Crop(*screen, expected.window);
        expected.treePicture = Crop(*screen, expected.tree);
    }
    SetProgramFolder(savedProgramFolder);
    return expected;
}

// The best share of differing pixels of `reference` against the screen with its top left corner a few pixels
// either way of `at` (a centred window may be a pixel off where sizes are odd).
double BestShareAround(const gui::Bitmap& screen, const gui::Bitmap& reference, POINT at, int edge = 2,
                       int slack = 4) {
    double best = 1.0;
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            const RECT area = MakeRect(at.x + dx, at.y + dy, reference.Width(), reference.Height());
            if (area.left < 0 || area.top < 0 || area.right > screen.Width() || area.bottom > screen.Height())
                continue;
            best = std::min(best, DifferingShare(*Crop(screen, area), reference, edge));
        }
    return best;
}

// The top left corner of a window of `size` centred over `owner`.
POINT CentredOver(const RECT& owner, const gui::Bitmap& size) {
    return {owner.left + (owner.Width() - size.Width()) / 2, owner.top + (owner.Height() - size.Height()) / 2};
}

// A skinned message box as the launcher shows it, rendered headless: over a window at `ownerRect`, or without
// an owner when it is empty. Its place and picture.
struct RenderedBox {
    POINT at{};
    std::unique_ptr<gui::Bitmap> picture;
};
RenderedBox RenderBox(const std::wstring& text, const RECT& ownerRect) {
    testsupport::DefaultSkin skin;
    RegisterLauncherWindowTemplates();
    RenderedBox rendered;
    {
        gui::HeadlessDriver driver(kScreen);
        RegisterMsgBoxTemplate();
        CWnd owner;
        if (ownerRect.Width() > 0)
            owner.CreateEx(0, L"Owner", L"", WS_POPUP | WS_VISIBLE, ownerRect, nullptr, 0);
        CMsgBox box(owner.m_hWnd ? &owner : nullptr);
        box.m_strMessage = text;
        box.m_bWithCancel = false;
        box.Create(CMsgBox::kTemplateId, owner.m_hWnd ? &owner : nullptr);
        box.ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
        RECT rect;
        box.GetWindowRect(&rect);
        rendered.at = {rect.left, rect.top};
        rendered.picture = Crop(*driver.Screenshot(), rect);
        box.DestroyWindow();
        owner.DestroyWindow();
    }
    return rendered;
}

// A dialog's picture: the reference render the headless dialog tests keep.
std::unique_ptr<gui::Bitmap> ReferenceRender(const std::string& name) {
    return gui::Bitmap::LoadPngFile(testsupport::TestDataPath("ui/" + name + ".png"));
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

    // The launcher with the settings attached and the built-in list; a password service address turns the
    // launcher password on.
    void InstallLauncher(testsupport::ServerListBuilder& list, const std::string& verifyUrl = "") {
        fs::create_directories(client / "Resource3D" / "Setting");
        ASSERT_TRUE(testsupport::InstallLauncher(dir.path(), client, site, list, true, [&](CUpdateSetting& settings) {
            settings.m_VerifyUrl = verifyUrl;
            if (!verifyUrl.empty()) {
                settings.m_Secretkey = "e2e-key";
                settings.m_strGroupID = "3";
            }
        }));
    }

    std::unique_ptr<gui::Bitmap> Screen() {
        return testsupport::Screenshot(display, 0, MakeRect(0, 0, kScreen.cx, kScreen.cy));
    }
    void Save(const gui::Bitmap& picture, const std::string& name) {
        const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
        picture.SavePng(fs::path(folder ? folder : dir.path().string()) / name);
    }
    // An X server of the test's own, a tray host on it and the test's connection.
    void StartXServer() {
        xvfb = std::make_unique<testsupport::Xvfb>(std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy) + "x24");
        ASSERT_FALSE(xvfb->Display().empty());
        trayHost = std::make_unique<testsupport::TestTrayHost>(xvfb->Display());
        ASSERT_TRUE(trayHost->Running());
        display = XOpenDisplay(xvfb->Display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void StartLauncher() {
        setenv("DISPLAY", xvfb->Display().c_str(), 1);
        launcher = testsupport::SpawnProgram({(client / "Vudazezore.exe").string()}, dir / "output.txt");
        unsetenv("DISPLAY");
        ASSERT_GT(launcher, 0);
    }
    // Waits until the screen shows `reference` within a few pixels of `at` (leaving out `edge` pixels along its
    // border); keeps what it saw as `name`.
    bool WaitForPicture(const gui::Bitmap& reference, POINT at, const std::string& name,
                        std::chrono::seconds limit = std::chrono::seconds(30), int edge = 2) {
        std::unique_ptr<gui::Bitmap> screen;
        double share = 1.0;
        const bool shown = testsupport::WaitUntil(
            [&] {
                screen = Screen();
                share = screen ? BestShareAround(*screen, reference, at, edge) : 1.0;
                return share < 0.02;
            },
            limit);
        if (screen)
            Save(*screen, name + ".png");
        Save(reference, name + "_headless.png");
        if (!shown)
            ADD_FAILURE() << name << ": differing share " << share;
        return shown;
    }
    void PressHotKey(unsigned long key) { testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, key); }
    bool LauncherRunning() const {
        int status = 0;
        return launcher > 0 && waitpid(launcher, &status, WNOHANG) == 0;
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
            // Within the tolerance of the reference pictures; the border, where the desktop shows through the
            // window's soft edge, left out.
            share = testsupport::ReferenceDifference(*shown, *expected.picture, 24);
            // The tree is a small part of the window: it is compared on its own as well.
            return share <= testsupport::kReferenceAllowedShare &&
                   testsupport::ReferenceDifference(*Crop(*screen, expected.tree), *expected.treePicture) <=
                       testsupport::kReferenceAllowedShare;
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
    // window.
    const std::vector<testsupport::StandInRecord> records = testsupport::ClickPlayOnUntilTheGameStarts(
        display, testsupport::PlayOnBoxOk(expected.window), client, std::chrono::seconds(30));
    const bool started = !records.empty();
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

// A list with the agent and group ids the version box shows and a test server for hot key T.
testsupport::ServerListBuilder HotKeyList() {
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "3")
        .Option("agentid", "12")
        .GroupsXml(R"(<group id="1" expand="true" fcolor="00FF00" hcolor="FFFF00"><name>电信区</name></group>)")
        .Address("dx1", "127.0.0.1:7000")
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}, {"groupid", "1"}})
        .TestServer("测试一区", {{"id", "901"}, {"realareaid", "9001"}, {"ip", "dx1"}, {"groupid", "1"}});
    return list;
}

// The hot keys are desktop-wide key grabs: Ctrl+Alt+Shift+I sent through XTest opens the version box and T
// loads the server list again, while Z, which another program grabbed first, stays off with a log line and
// the launcher runs on.
TEST_F(MainWindowE2E, HotKeysWithOneHeldByAnotherProgram) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    StartXServer();
    Display* other = XOpenDisplay(xvfb->Display().c_str());
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_Z), ControlMask | Mod1Mask | ShiftMask, DefaultRootWindow(other),
             False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    testsupport::ServerListBuilder list = HotKeyList();
    InstallLauncher(list);
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");
    // The skinned box shows the caption as its first line.
    const RenderedBox versionBox =
        RenderBox(L"版本信息\r\n" + VersionBoxText("12", "3", "", "", BuildIdentification()), RECT{});
    StartLauncher();
    // The main window's soft edge shows the desktop through its shadow: its border is left out.
    ASSERT_TRUE(WaitForPicture(*expected.picture, {expected.window.left, expected.window.top}, "e2e_hotkeys_main",
                               std::chrono::seconds(30), 24))
        << ReadFile(dir / "output.txt") << Log();

    PressHotKey(XK_I);
    EXPECT_TRUE(WaitForPicture(*versionBox.picture, versionBox.at, "e2e_version_box", std::chrono::seconds(15)))
        << Log();
    testsupport::TypeKeys(display, {}, XK_Return);

    const int listLoads = site.RequestsFor("/demo/oemserverlist.xml");
    PressHotKey(XK_T);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return site.RequestsFor("/demo/oemserverlist.xml") > listLoads; }))
        << Log();
    EXPECT_NE(Log().find("热键 Ctrl+Alt+Shift+Z 注册失败"), std::string::npos) << Log();
    EXPECT_TRUE(LauncherRunning());
    XCloseDisplay(other);
}

// The password dialog, the server address dialog and the repair choice under X look as their headless renders.
TEST_F(MainWindowE2E, DialogsLookAsTheirHeadlessRenders) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    StartXServer();
    testsupport::ServerListBuilder list = HotKeyList();
    // The service is never asked: the player closes the password dialog.
    InstallLauncher(list, site.server().Url("/verify"));
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");
    StartLauncher();

    const auto password = ReferenceRender("password_dialog");
    ASSERT_TRUE(password);
    // The headless render holds six masked characters.
    bool typed = false;
    const POINT passwordAt = CentredOver(expected.window, *password);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        auto screen = Screen();
        if (!screen || BestShareAround(*screen, *password, passwordAt) > 0.2)
            return false;
        if (!typed)
            for (unsigned long key : {XK_s, XK_e, XK_c, XK_r, XK_e, XK_t})
                testsupport::TypeKeys(display, {}, key);
        typed = true;
        return true;
    })) << ReadFile(dir / "output.txt") << Log();
    EXPECT_TRUE(WaitForPicture(*password, passwordAt, "e2e_password_dialog", std::chrono::seconds(10)));
    // Closed: no servers are shown, and the list failure box over the main window says so.
    testsupport::TypeKeys(display, {}, XK_Escape);
    const RenderedBox failure =
        RenderBox(L"该游戏区服列表加载失败，请选择其他区服开始游戏或者联系QQ客服： 进行处理。", expected.window);
    EXPECT_TRUE(WaitForPicture(*failure.picture, failure.at, "e2e_list_failure_box", std::chrono::seconds(15)))
        << Log();
    testsupport::TypeKeys(display, {}, XK_Return);

    const auto address = ReferenceRender("server_address_dialog");
    ASSERT_TRUE(address);
    PressHotKey(XK_Z);
    const POINT addressAt = CentredOver(expected.window, *address);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        auto screen = Screen();
        return screen && BestShareAround(*screen, *address, addressAt) < 0.2;
    }, std::chrono::seconds(15))) << Log();
    // The player clicks into the edit (the dialog's template puts it at 87, 66, 181 x 22) and types.
    const RECT edit = MakeRect(87, 66, 181, 22);
    testsupport::ClickAt(display, {addressAt.x + edit.left + edit.Width() / 2, addressAt.y + edit.top + edit.Height() / 2});
    for (const char c : std::string("10.0.0.5:7000"))
        testsupport::TypeKeys(display, c == ':' ? std::initializer_list<unsigned long>{XK_Shift_L}
                                                : std::initializer_list<unsigned long>{},
                              c == '.' ? XK_period : c == ':' ? XK_colon : static_cast<unsigned long>(c));
    EXPECT_TRUE(WaitForPicture(*Crop(*address, edit), {addressAt.x + edit.left, addressAt.y + edit.top},
                               "e2e_server_address_typed", std::chrono::seconds(10)));
    EXPECT_TRUE(WaitForPicture(*address, addressAt, "e2e_server_address_dialog", std::chrono::seconds(10)));
    testsupport::TypeKeys(display, {}, XK_Escape);

    const auto repair = ReferenceRender("repair_choice_dialog");
    ASSERT_TRUE(repair);
    testsupport::ClickAt(display, expected.repairButton);
    EXPECT_TRUE(WaitForPicture(*repair, CentredOver(expected.window, *repair), "e2e_repair_choice",
                               std::chrono::seconds(15)));
    testsupport::TypeKeys(display, {}, XK_Escape);
    EXPECT_TRUE(LauncherRunning());
}

} // namespace
