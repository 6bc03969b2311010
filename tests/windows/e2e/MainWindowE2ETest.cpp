// The launcher program with its windows on an X server of the test's own (Xvfb), driven only through X input:
// it loads the operator's server list into the tree, the player clicks a server and the start button, the
// pre-launch update runs with the progress dialog showing, the stand-in game starts with the server's command
// line and the launcher goes into the tray (a test tray host). What the X server shows is compared with the
// headless rendering of the same windows.
#include "LauncherE2E.h"
#include "core/system/InstanceSlotLimiter.h"

#include "platform/msg/Payload.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"
#include "support/x11/PressTimes.h"
#include "support/x11/TestClipboardOwner.h"
#include "support/x11/TestInputMethod.h"
#include "support/x11/XInput.h"
#include "update/UpdateMessages.h"
#include "ui/ReferenceImage.h"
#include "windows/NewIPDlg.h"
#include "windows/VersionBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>


namespace {

namespace fs = std::filesystem;
using testsupport::Crop;
using testsupport::DifferingShare;
using testsupport::ReadFile;
using testsupport::WriteFile;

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
    testsupport::HeadlessLauncherWindows windows(listText);
    Expected expected;
    expected.window = windows.WindowRect();
    expected.server = windows.ServerCentre(serverName);
    expected.startButton = gui::HeadlessDriver::CentreOf(windows.Main().m_BtnStartGame);
    expected.repairButton = gui::HeadlessDriver::CentreOf(windows.Main().m_BtnRepair);
    windows.Main().m_TreeSvrList.GetWindowRect(&expected.tree);
    const auto screen = windows.driver->Screenshot();
    expected.picture = Crop(*screen, expected.window);
    expected.treePicture = Crop(*screen, expected.tree);
    return expected;
}

// The progress dialog over the main window as the start's update shows it while "UpdateInfo.XML" downloads:
// where it is on the screen and what that area looks like, rendered headless.
struct ExpectedProgress {
    RECT area{};
    std::unique_ptr<gui::Bitmap> picture;
};

ExpectedProgress RenderProgressHeadless(const std::string& listText) {
    testsupport::HeadlessLauncherWindows windows(listText);
    CUpdatingDlg& progress = windows.Main().m_UpdatingDlg;
    const auto line = [&](int id, const std::wstring& text) {
        platform::PostWithPayload(progress.m_hWnd, kMsgProgressText, WPARAM(id), std::make_unique<std::wstring>(text));
    };
    // The list pass left its stage line; the start empties the bars and names the file it downloads.
    progress.PostMessage(kMsgShowProgress, kSwShow, 0);
    line(kLineStage, L"更新阶段:更新官方资料");
    line(kLineStatus, L"正在下载官方资料更新信息文件");
    line(kLineFile, L"UpdateInfo.XML");
    for (int bar : {kBarFile, kBarOverall}) {
        progress.PostMessage(kMsgBarRange, bar, 0);
        progress.PostMessage(kMsgBarPos, bar, 1);
    }
    windows.driver->PumpUntilIdle();
    ExpectedProgress expected;
    progress.GetWindowRect(&expected.area);
    expected.picture = Crop(*windows.driver->Screenshot(), expected.area);
    return expected;
}

// A dialog's picture: the reference render the headless dialog tests keep.
std::unique_ptr<gui::Bitmap> ReferenceRender(const std::string& name) {
    return gui::Bitmap::LoadPngFile(testsupport::TestDataPath("ui/" + name + ".png"));
}

SIZE SizeOf(const gui::Bitmap& picture) {
    return {picture.Width(), picture.Height()};
}

// The server address dialog's edit holding `text` with the caret at its end, rendered headless: its place and
// picture in the dialog, and the x in the dialog of each caret place of the text.
struct AddressEdit {
    RECT edit{};
    std::unique_ptr<gui::Bitmap> picture;
    std::vector<int> places;
};

AddressEdit RenderAddressEdit(const std::wstring& text) {
    gui::HeadlessDriver driver(testsupport::kE2EScreen);
    RegisterNewIPDlgTemplate();
    CNewIPDlg dialog;
    dialog.Create(CNewIPDlg::kTemplateId);
    dialog.ShowWindow(SW_SHOW);
    CEdit& edit = dialog.m_EditServerAddr;
    edit.SetFocus();
    edit.SetWindowText(text);
    edit.SetSel(static_cast<int>(text.size()), static_cast<int>(text.size()));
    driver.PumpUntilIdle();
    RECT window, field, client;
    dialog.GetWindowRect(&window);
    edit.GetWindowRect(&field);
    edit.GetClientRect(&client);
    AddressEdit rendered;
    rendered.edit = MakeRect(field.left - window.left, field.top - window.top, field.Width(), field.Height());
    rendered.picture = Crop(*dialog.Render(), rendered.edit);
    const gui::Font font = gui::ControlFont(edit);
    const gui::EditLine line(text, font, gui::FieldTextRect(client), DT_LEFT);
    for (size_t index = 0; index <= text.size(); ++index)
        rendered.places.push_back(rendered.edit.left + line.XOf(index));
    return rendered;
}

// The launcher with the tray host on its X server.
class MainWindowE2E : public testsupport::LauncherE2E {
protected:
    MainWindowE2E() : LauncherE2E(testsupport::kE2EScreen, true) {}

    // A password service address turns the launcher password on.
    void InstallWithPassword(testsupport::ServerListBuilder& list, const std::string& verifyUrl) {
        InstallLauncher(list, true, [&](CUpdateSetting& settings) {
            settings.m_VerifyUrl = verifyUrl;
            settings.m_Secretkey = "e2e-key";
            settings.m_strGroupID = "3";
        });
    }
    void PressHotKey(unsigned long key) { testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, key); }
    void TakesPinyinUnderIbus(bool stopAsTheDialogOpens);
};

TEST_F(MainWindowE2E, PickAServerStartTheGameAndGoToTheTray) {
    testsupport::TestTrayHost& tray = *trayHost;
    ASSERT_TRUE(testsupport::InstallStandInGame(client / "Game.exe"));
    const std::string installedList = "Game.exe 1 0123456789ABCDEF0123456789ABCDEF\n";
    WriteFile(client / "vkr_ver.dat", installedList);
    // "UpdateInfo.XML" is held back until the test has seen the progress dialog shown while it downloads.
    const std::string updateInfo =
        testsupport::OperatorSite::UpdateInfoText("1", testsupport::Md5Text(installedList));
    std::promise<void> answerUpdateInfo;
    site.server().AddHeldFile("/client/UpdateInfo.XML", updateInfo, answerUpdateInfo.get_future().share());
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .Option("oemid", "oem-9")
        .GroupsXml(R"(<group id="1" expand="true" fcolor="00FF00" hcolor="FFFF00"><name>电信区</name></group>)")
        .Address("dx1", "127.0.0.1:7000")
        .OfficialUpInfo(site.server().Url("/client/UpdateInfo.XML"))
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}, {"groupid", "1"}, {"flag", "new"}})
        .Server("龙腾二区", {{"id", "102"}, {"realareaid", "1002"}, {"ip", "dx1"}, {"groupid", "1"}});
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");
    const ExpectedProgress progress = RenderProgressHeadless(list.Text());
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));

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
    ASSERT_TRUE(matched) << "differing share " << share << "\n" << Output() << Log();

    // The tree is shown before the list pass has ended and the controls are enabled again: the clicks wait for
    // that, and are repeated until the start reaches the operator's site.
    ASSERT_TRUE(StartsUpdateDone()) << Output() << Log();
    bool updating = false;
    for (int attempt = 0; attempt < 10 && !updating; ++attempt) {
        testsupport::ClickAt(display, expected.server);
        testsupport::ClickAt(display, expected.startButton);
        updating = testsupport::WaitUntil([&] { return site.server().CountRequests("/client/UpdateInfo.XML") > 0; },
                                          std::chrono::milliseconds(1000));
    }
    if (!updating)
        SaveScreen("e2e_no_start.png");
    ASSERT_TRUE(updating) << Log();
    // The pre-launch update shows the progress dialog while "UpdateInfo.XML" downloads.
    EXPECT_TRUE(WaitForPicture(*progress.picture, {progress.area.left, progress.area.top}, "e2e_progress_dialog",
                               {.slack = 0}));
    answerUpdateInfo.set_value();

    // The list names no Extra servers: the launcher asks whether to play on, in the skinned box over the main
    // window.
    const std::vector<testsupport::StandInRecord> records =
        ClickPlayOnUntilTheGameStarts(testsupport::PlayOnBoxOk(expected.window), std::chrono::seconds(30));
    const bool started = !records.empty();
    if (!started)
        SaveScreen("e2e_no_game.png");
    ASSERT_TRUE(started) << Output() << Log();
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
    // The game holds nothing of the launcher's but its game-instance slot.
    EXPECT_EQ(records[0].descriptors, std::vector<std::string>{platform::LockFilePath(
                                          InstanceSlotLimiter(20, 0, MakeSlotPrefix(L"101")).SlotName(0))});

    // After the start the launcher keeps running in the tray.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return tray.DockedIcons().size() == 1; }, std::chrono::seconds(10)))
        << Log();
    EXPECT_TRUE(LauncherRunning()) << "the launcher ended";
    SaveScreen("e2e_in_tray.png");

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
    Display* other = XOpenDisplay(xvfb->Display().c_str());
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_Z), ControlMask | Mod1Mask | ShiftMask, DefaultRootWindow(other),
             False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    testsupport::ServerListBuilder list = HotKeyList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");
    // The skinned box shows the caption as its first line.
    const testsupport::RenderedBox versionBox = testsupport::RenderMsgBox(
        L"版本信息\r\n" + VersionBoxText("12", "3", "", "", BuildIdentification()), RECT{});
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    // The main window's soft edge shows the desktop through its shadow: its border is left out.
    ASSERT_TRUE(WaitForPicture(*expected.picture, {expected.window.left, expected.window.top}, "e2e_hotkeys_main",
                               {.edge = 24}));

    PressHotKey(XK_I);
    EXPECT_TRUE(WaitForPicture(*versionBox.picture, {versionBox.area.left, versionBox.area.top}, "e2e_version_box",
                               {.limit = std::chrono::seconds(30)}));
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
    testsupport::ServerListBuilder list = HotKeyList();
    // The service is never asked: the player closes the password dialog.
    ASSERT_NO_FATAL_FAILURE(InstallWithPassword(list, site.server().Url("/verify")));
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");
    ASSERT_NO_FATAL_FAILURE(StartLauncher());

    const auto password = ReferenceRender("password_dialog");
    ASSERT_TRUE(password);
    // The headless render holds six masked characters.
    bool typed = false;
    const POINT passwordAt = testsupport::CentredOver(expected.window, SizeOf(*password));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        auto screen = Screen();
        if (!screen || BestShareAround(*screen, *password, passwordAt, {}) > 0.2)
            return false;
        if (!typed)
            for (unsigned long key : {XK_s, XK_e, XK_c, XK_r, XK_e, XK_t})
                testsupport::TypeKeys(display, {}, key);
        typed = true;
        return true;
    })) << Output() << Log();
    EXPECT_TRUE(WaitForPicture(*password, passwordAt, "e2e_password_dialog", {.limit = std::chrono::seconds(30)}));
    // Closed: no servers are shown, and the list failure box over the main window says so.
    testsupport::TypeKeys(display, {}, XK_Escape);
    const testsupport::RenderedBox failure = testsupport::RenderMsgBox(
        L"该游戏区服列表加载失败，请选择其他区服开始游戏或者联系QQ客服： 进行处理。", expected.window);
    EXPECT_TRUE(WaitForPicture(*failure.picture, {failure.area.left, failure.area.top}, "e2e_list_failure_box",
                               {.limit = std::chrono::seconds(30)}));
    // A box takes the keyboard as it comes up; the key waits for that as a player's eyes would.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return KeyboardPlace() == failure.area; }, std::chrono::seconds(10)));
    testsupport::TypeKeys(display, {}, XK_Return);

    const auto address = ReferenceRender("server_address_dialog");
    ASSERT_TRUE(address);
    PressHotKey(XK_Z);
    const POINT addressAt = testsupport::CentredOver(expected.window, SizeOf(*address));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        auto screen = Screen();
        return screen && BestShareAround(*screen, *address, addressAt, {}) < 0.2;
    }, std::chrono::seconds(30))) << Log();
    // The player clicks into the edit (the dialog's template puts it at 87, 66, 181 x 22) and types, once the
    // dialog is drawn in its place: a click that came while it was still appearing went to the window below.
    const RECT edit = MakeRect(87, 66, 181, 22);
    ASSERT_TRUE(WaitForPicture(*Crop(*address, MakeRect(0, 0, address->Width(), edit.top)), addressAt,
                               "e2e_server_address_shown", {.limit = std::chrono::seconds(30)}));
    const POINT inEdit{addressAt.x + edit.left + edit.Width() / 2, addressAt.y + edit.top + edit.Height() / 2};
    testsupport::ClickAt(display, inEdit);
    for (const char c : std::string("10.0.0.5:7000"))
        testsupport::TypeKeys(display, c == ':' ? std::initializer_list<unsigned long>{XK_Shift_L}
                                                : std::initializer_list<unsigned long>{},
                              c == '.' ? XK_period : c == ':' ? XK_colon : static_cast<unsigned long>(c));
    EXPECT_TRUE(WaitForPicture(*Crop(*address, edit), {addressAt.x + edit.left, addressAt.y + edit.top},
                               "e2e_server_address_typed", {.limit = std::chrono::seconds(30)}));
    EXPECT_TRUE(
        WaitForPicture(*address, addressAt, "e2e_server_address_dialog", {.limit = std::chrono::seconds(30)}));
    testsupport::TypeKeys(display, {}, XK_Escape);
    // The main window takes clicks again once the dialog is gone.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !ShownWindow(SizeOf(*address)); }, std::chrono::seconds(10)));

    const auto repair = ReferenceRender("repair_choice_dialog");
    ASSERT_TRUE(repair);
    testsupport::ClickAt(display, expected.repairButton);
    EXPECT_TRUE(WaitForPicture(*repair, testsupport::CentredOver(expected.window, SizeOf(*repair)),
                               "e2e_repair_choice", {.limit = std::chrono::seconds(30)}));
    testsupport::TypeKeys(display, {}, XK_Escape);
    EXPECT_TRUE(LauncherRunning());
}

// Under ibus (its XIM server, as most desktops start it) the launcher starts and fills the tree, and the server
// address dialog takes pinyin with the candidates at its field's caret; ibus's XIM server still runs afterwards.
// `stopAsTheDialogOpens`: the XIM server stops (SIGSTOP, a stalled or swapped-out process) as the dialog is asked
// for, so that the launcher's call to it is cut short at the time limit, and goes on a second after that: it is
// taken again, and its windows that went meanwhile cost no X error.
void MainWindowE2E::TakesPinyinUnderIbus(bool stopAsTheDialogOpens) {
    using testsupport::TestInputMethod;
    if (!TestInputMethod::Installed(TestInputMethod::Server::Ibus))
        GTEST_SKIP() << "ibus with libpinyin is not installed (scripts/setup installs it)";
    const std::string shots = stopAsTheDialogOpens ? "e2e_ibus_paused" : "e2e_ibus";
    TestInputMethod ibus(xvfb->Display(), dir / "ibus", TestInputMethod::Server::Ibus);
    ASSERT_TRUE(ibus.Running()) << ibus.Output();
    testsupport::ServerListBuilder list = HotKeyList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");
    const auto address = ReferenceRender("server_address_dialog");
    ASSERT_TRUE(address);
    const AddressEdit typed = RenderAddressEdit(L"你好");
    auto env = ibus.ProgramEnvironment();
    env.emplace_back("LAUNCHER_DEBUG", "1");
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, env));
    // The main window as it renders headless with the list: its tree filled.
    ASSERT_TRUE(WaitForPicture(*expected.picture, {expected.window.left, expected.window.top}, shots + "_main",
                               {.edge = 24}))
        << ibus.Output();
    // The start's progress gives the keyboard back to the main window as it goes: the dialog opens after that.
    ASSERT_TRUE(StartsUpdateDone()) << Output();

    const auto printed = [&](const char* text) { return Output().find(text) != std::string::npos; };
    if (stopAsTheDialogOpens) {
        ASSERT_TRUE(ibus.StopXimServer()) << ibus.Output();
    }
    PressHotKey(XK_Z);
    if (stopAsTheDialogOpens) {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return printed("did not answer a call in time"); })) << Output();
        // The pause is what is tested: the server goes on well after the launcher gave up on it.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ibus.ContinueXimServer();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return printed("keys type through it"); }))
            << "the server was not taken again\n"
            << Output();
    }
    const POINT at = testsupport::CentredOver(expected.window, SizeOf(*address));
    ASSERT_TRUE(WaitForPicture(*Crop(*address, MakeRect(0, 0, address->Width(), typed.edit.top)), at,
                               shots + "_dialog_shown"));
    const RECT field = MakeRect(at.x + typed.edit.left, at.y + typed.edit.top, typed.edit.Width(), typed.edit.Height());
    testsupport::ClickAt(display, {field.left + field.Width() / 2, field.top + field.Height() / 2});
    ASSERT_TRUE(ibus.StartComposing(display)) << ibus.Output();
    for (const unsigned long key : {XK_i, XK_h, XK_a, XK_o})
        testsupport::TypeKeys(display, {}, key);
    std::string where;
    const bool atTheCaret = ibus.OpensAtTheCaret(display, field, 40, where);
    SaveScreen(shots + "_candidates.png");
    EXPECT_TRUE(atTheCaret) << where << "\n" << Output();
    testsupport::TypeKeys(display, {}, XK_space);
    EXPECT_TRUE(WaitForPicture(*typed.picture, {field.left, field.top}, shots + "_typed",
                               {.tolerance = 0.005, .edge = 0, .slack = 0}));
    EXPECT_NE(ibus.XimServer(), 0) << "ibus's XIM server ended\n" << ibus.Output();
    EXPECT_FALSE(printed("X error")) << Output();
    EXPECT_TRUE(LauncherRunning());
}

TEST_F(MainWindowE2E, TheLauncherStartsAndTakesPinyinUnderIbus) {
    TakesPinyinUnderIbus(false);
}

TEST_F(MainWindowE2E, TheAddressDialogTakesPinyinFromAnIbusThatStoppedAsItOpened) {
    TakesPinyinUnderIbus(true);
}

// The player types a server address in the server address dialog with every editing key, the mouse and a paste
// from another program; OK stores what the field shows.
TEST_F(MainWindowE2E, ServerAddressTypedWithTheEditingKeysTheMouseAndAPaste) {
    testsupport::ServerListBuilder list = HotKeyList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");
    const auto address = ReferenceRender("server_address_dialog");
    ASSERT_TRUE(address);
    const AddressEdit typed = RenderAddressEdit(L"192.168.1.5:7000");
    const AddressEdit changed = RenderAddressEdit(L"192.168.1.5 :8000");
    testsupport::TestClipboardOwner otherProgram(xvfb->Display(), "192.168.1.1\r\n");
    ASSERT_TRUE(otherProgram.Owns());
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*expected.picture, {expected.window.left, expected.window.top}, "e2e_typing_main",
                               {.edge = 24}));

    PressHotKey(XK_Z);
    const POINT at = testsupport::CentredOver(expected.window, SizeOf(*address));
    ASSERT_TRUE(WaitForPicture(*Crop(*address, MakeRect(0, 0, address->Width(), typed.edit.top)), at,
                               "e2e_typing_dialog_shown"));
    const auto inDialog = [&](int x) { return POINT{at.x + x, at.y + typed.edit.top + typed.edit.Height() / 2}; };
    const auto key = [&](unsigned long sym, std::initializer_list<unsigned long> held = {}) {
        testsupport::TypeKeys(display, held, sym);
    };
    testsupport::ClickAt(display, inDialog(typed.edit.left + typed.edit.Width() / 2));
    key(XK_v, {XK_Control_L}); // 192.168.1.1, without the line break
    testsupport::TypeText(display, L":7001");
    key(XK_BackSpace);
    testsupport::TypeText(display, L"0");
    for (int i = 0; i < 5; ++i)
        key(XK_Left);
    key(XK_Left, {XK_Shift_L});
    testsupport::TypeText(display, L"5"); // 192.168.1.5:7000
    key(XK_Home);
    key(XK_Delete);
    testsupport::TypeText(display, L"1");
    key(XK_a, {XK_Control_L});
    key(XK_x, {XK_Control_L});
    key(XK_Insert, {XK_Shift_L}); // cut and pasted back through the launcher's own clipboard
    ASSERT_TRUE(WaitForPicture(*typed.picture, {at.x + typed.edit.left, at.y + typed.edit.top}, "e2e_typing_keys",
                               {.tolerance = 0.005, .edge = 0, .slack = 0}));

    // A drag over "7000" selects it and typing replaces it; a click before ':' places the caret there.
    testsupport::DragFromTo(display, inDialog(typed.places[12]), inDialog(typed.places[16]));
    testsupport::TypeText(display, L"8000");
    key(XK_End);
    ASSERT_TRUE(WaitForPicture(*RenderAddressEdit(L"192.168.1.5:8000").picture,
                               {at.x + typed.edit.left, at.y + typed.edit.top}, "e2e_typing_drag",
                               {.tolerance = 0.005, .edge = 0, .slack = 0}));
    // The click is pressed well after the drag's press a few pixels away, or the two would be a double click.
    testsupport::ClickAt(display, inDialog(typed.places[11]), 1, 700);
    testsupport::TypeText(display, L" ");
    key(XK_End);
    ASSERT_TRUE(WaitForPicture(*changed.picture, {at.x + changed.edit.left, at.y + changed.edit.top},
                               "e2e_typing_click", {.tolerance = 0.005, .edge = 0, .slack = 0}));
    // What the field shows is what other programs paste after Ctrl+C.
    key(XK_a, {XK_Control_L});
    key(XK_c, {XK_Control_L});
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::ReadClipboard(display, "UTF8_STRING").first == "192.168.1.5 :8000"; }));
    key(XK_Return);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Log().find("指定游戏服务器地址: 192.168.1.5 :8000") != std::string::npos; }))
        << Log();
    EXPECT_EQ(otherProgram.Requests(), 1);
}

// A word the player selects in the server address field is what other programs paste with the middle button
// (PRIMARY); a middle click into the field pastes what another program selected where it points.
TEST_F(MainWindowE2E, ServerAddressSelectionIsOfferedAsPrimaryAndAMiddleClickPastesOne) {
    testsupport::ServerListBuilder list = HotKeyList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    const Expected expected = RenderHeadless(list.Text(), L"龙腾一区");
    const auto address = ReferenceRender("server_address_dialog");
    ASSERT_TRUE(address);
    const AddressEdit typed = RenderAddressEdit(L"10.0.0.5:7000");
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*expected.picture, {expected.window.left, expected.window.top}, "e2e_primary_main",
                               {.edge = 24}));
    PressHotKey(XK_Z);
    const POINT at = testsupport::CentredOver(expected.window, SizeOf(*address));
    ASSERT_TRUE(WaitForPicture(*Crop(*address, MakeRect(0, 0, address->Width(), typed.edit.top)), at,
                               "e2e_primary_dialog_shown"));
    const auto inDialog = [&](int x) { return POINT{at.x + x, at.y + typed.edit.top + typed.edit.Height() / 2}; };
    testsupport::ClickAt(display, inDialog(typed.edit.left + typed.edit.Width() / 2));
    testsupport::TypeText(display, L"10.0.0.5:7000");
    ASSERT_TRUE(WaitForPicture(*typed.picture, {at.x + typed.edit.left, at.y + typed.edit.top}, "e2e_primary_typed",
                               {.tolerance = 0.005, .edge = 0, .slack = 0}));

    // A double click on "7000" selects it, and another program reads it from PRIMARY.
    testsupport::PressTimes presses(xvfb->Display());
    const POINT onTheWord = inDialog((typed.places[10] + typed.places[11]) / 2);
    ASSERT_TRUE(testsupport::DoubleClickDelivered(display, presses, onTheWord, 150));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::ReadClipboard(display, "UTF8_STRING", "PRIMARY").first == "7000"; }))
        << testsupport::ReadClipboard(display, "UTF8_STRING", "PRIMARY").first;

    // Erased; another program selects "8000", and the middle button pastes it past the field's text.
    testsupport::TypeKeys(display, {}, XK_BackSpace);
    testsupport::TestClipboardOwner otherProgram(xvfb->Display(), "8000",
                                                 testsupport::TestClipboardOwner::Offers::Utf8AndString, "PRIMARY");
    ASSERT_TRUE(otherProgram.Owns());
    testsupport::ClickAt(display, inDialog(typed.edit.right - 8), 2);
    testsupport::TypeKeys(display, {}, XK_Return);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Log().find("指定游戏服务器地址: 10.0.0.5:8000") != std::string::npos; }))
        << Log();
    EXPECT_EQ(otherProgram.Requests(), 1);
}

} // namespace
