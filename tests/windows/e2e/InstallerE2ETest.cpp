// The launcher's first run on an X server of the test's own (Xvfb), in a temporary home folder, against a
// loopback operator site, driven only through X input: the installer's pages (the first one taking keys as it
// comes up), the one-key installation with the web engine package from the second mirror, the installed copy
// taking over from the install folder; the second page's folder field showing its caret where the keys move it,
// with an input method's candidates at it; a package whose digest differs from the operator's, which installs
// nothing and says why; and, without a compositing manager (none from the start, or one that stopped while the
// first page shows), the installer's and the main window's soft shadows showing what lies below them.
#include "LauncherE2E.h"

#include "core/system/RegistryValues.h"
#include "core/system/Shortcuts.h"
#include "core/settings/GameStartSetting.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "patch/PatchPackWriter.h"
#include "platform/gui/controls/ControlLook.h"
#include "support/ProcessLookup.h"
#include "support/RunProgram.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"
#include "support/x11/PressTimes.h"
#include "support/x11/TestCompositorSelection.h"
#include "support/x11/TestInputMethod.h"
#include "support/x11/XInput.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"
#include "windows/FolderChooser.h"
#include "windows/InstallDlg.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <elf.h>
#include <functional>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr SIZE kInstaller{600, 288};

class InstallerE2E : public testsupport::LauncherE2E {
protected:
    InstallerE2E() : LauncherE2E({1024, 768}) {}
    ~InstallerE2E() override {
        for (pid_t pid : testsupport::ProcessesOf(installed / "Vudazezore.exe"))
            kill(pid, SIGKILL);
    }

    void SetUp() override {
        LauncherE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        PublishEngine();
        testsupport::ServerListBuilder list;
        list.Version("20261214").Option("groupid", "demo").Address("dx1", "127.0.0.1:7000");
        list.Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}});
        site.PublishServerList(list, true);
    }

    // The engine package on the loopback mirrors.
    void PublishEngine() {
        engine = ReadFile(TEST_WEB_ENGINE_DIR "/node.dll");
        WriteFile(dir / "engine" / "node.dll", engine);
        std::string error;
        ASSERT_TRUE(PackSingleFile(dir / "engine" / "node.dll", PackOptions{}, dir / "node.dll.pz", error)) << error;
        package = ReadFile(dir / "node.dll.pz");
        // Mirror 1 answers 404, mirror 2 serves the package (slowly, so page 3 can be seen), mirror 3 is missing.
        site.server().AddSlowFile("/m2/miniclient/miniclient/node.dll.pz", package, 1500);
    }

    // The launcher with the settings attached, in its first folder, with the shortcut name `shortcutName`.
    void InstallLauncher(const std::string& digest, const std::wstring& shortcutName = L"测试登录器") {
        ASSERT_NO_FATAL_FAILURE(AttachLauncher(first / "Vudazezore.exe", [&](CUpdateSetting& settings) {
            settings.m_strOemSvrlstUrl = site.server().Url("/m0/demo/oemserverlist.xml");
            settings.m_strShortCutName = WideToGb18030(shortcutName);
            settings.m_WebEnginePackUrls = site.server().Url("/m1/miniclient/node.dll.pz") + ";" +
                                           site.server().Url("/m2/miniclient/miniclient/node.dll.pz") + ";" +
                                           site.server().Url("/m3/miniclient/node.dll.pz");
            settings.m_WebEnginePackMd5 = digest;
        }));
        launcherBytes = ReadFile(first / "Vudazezore.exe");
    }

    // With more of the launcher's environment (an input method's) when given.
    void Start(std::vector<std::pair<std::string, std::string>> env = {}) {
        env.emplace_back("LAUNCHER_DEBUG", "1");
        StartLauncher({}, env, first / "Vudazezore.exe");
    }

    bool FindInstaller() {
        const std::optional<RECT> found = ShownWindow(kInstaller);
        if (found)
            origin = {found->left, found->top};
        return found.has_value();
    }
    POINT At(int x, int y) const { return {origin.x + x, origin.y + y}; }
    // Clicks at the point until `done` holds (a click made while the launcher is busy may come too early).
    bool ClickUntil(POINT point, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            testsupport::ClickAt(display, point);
            if (testsupport::WaitUntil(done, std::chrono::seconds(4)))
                return true;
        }
        return false;
    }
    // The installer's first page as it renders headless, down to its buttons (the folder it names below them is
    // the test's own), and its skin, whose mostly transparent points show what lies below without a compositor.
    void LoadFirstPageLook() {
        const auto page = gui::Bitmap::LoadPngFile(testsupport::TestDataPath("look/install_page1.png"));
        ASSERT_TRUE(page);
        pageTopPicture = testsupport::Crop(*page, kPageTop);
        const testsupport::DefaultSkin layouts;
        const WindowLayout* layout = LoadedSkinLayout(install::kSkinPage1);
        const CUIProperty* image = layout ? layout->Find("ImgBackGround") : nullptr;
        ASSERT_TRUE(image && LoadSkinImage(&pageSkin, static_cast<uint32_t>(image->ImageID)));
        ASSERT_EQ(std::make_pair(pageSkin.Width(), pageSkin.Height()), std::make_pair(kInstaller.cx, kInstaller.cy));
    }
    // Whether the screen shows the first page drawn, wherever it was placed, with `below` (a picture of the screen
    // before it came) around its skin; or (`showsBelow` false) the page drawn for blending, unblended: its own
    // pixels around its skin (and black where its key colour lies). What it found in `found`.
    bool FirstPageOver(const gui::Bitmap& screen, const gui::Bitmap& below, std::string& found,
                       bool showsBelow = true) {
        if (!FindInstaller()) {
            found = "no installer";
            return false;
        }
        const double drawn = BestShareAround(screen, *pageTopPicture, At(kPageTop.left, kPageTop.top), {});
        const std::vector<POINT> around = testsupport::MostlyTransparentPoints({pageSkin.m_pBitmap.get(), origin});
        const double share = testsupport::DifferingShareAt(screen, below, around);
        found = "the page differs in " + std::to_string(drawn) + ", " + std::to_string(share) + " of " +
                std::to_string(around.size()) + " points around it differ from what lay below";
        return around.size() > 10000 && (showsBelow ? drawn < 0.02 && share < 0.01 : share > 0.9);
    }
    static constexpr RECT kPageTop{14, 14, 14 + 572, 14 + 166};
    std::unique_ptr<gui::Bitmap> pageTopPicture;
    CGdiPlusBmp pageSkin;

    fs::path first = dir / "first";
    fs::path installed = dir / "home" / "Games" / "client";
    std::string engine, package, launcherBytes;
    POINT origin{};
};

TEST_F(InstallerE2E, OneKeyInstallTakesTheEngineFromTheSecondMirrorAndStartsFromTheInstallFolder) {
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(testsupport::Md5Text(package)));
    // An earlier installation of the group left its folder remembered, with the player's game settings in it.
    fs::create_directories(installed);
    GameStartSetting playerSettings;
    playerSettings.m_LoginName = "player-7";
    ASSERT_TRUE(playerSettings.m_ClassInfo.SaveFile((installed / "GameStartSetting.xml").wstring()));
    SaveDirDialogFolder(ChooseGameDirValueName(L"00001"), installed.wstring());
    fs::create_directories(dir / "home" / "Desktop");
    ASSERT_NO_FATAL_FAILURE(Start());

    ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SaveScreen("e2e_install_page1.png");
    // One-key installation ("BtnOnekeyInstall" at 60,116, 220 x 56). A click the busy machine lost is made again;
    // on page 3 that point is the progress bar, where a click does nothing.
    ASSERT_TRUE(ClickUntil(At(170, 144), [&] { return site.server().CountRequests("/m1/miniclient/node.dll.pz") > 0; }))
        << Output();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return site.server().CountRequests("/m2/miniclient/miniclient/node.dll.pz") > 0; },
        std::chrono::seconds(20)))
        << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SaveScreen("e2e_install_page3.png");

    ASSERT_TRUE(testsupport::WaitUntil([&] { return LauncherEnded(); }, std::chrono::seconds(30))) << Output();
    EXPECT_GE(site.server().CountRequests("/m1/miniclient/node.dll.pz"), 1);

    // The engine library, checked, in the install folder.
    EXPECT_EQ(ReadFile(installed / "node.dll"), engine);
    const std::string elf = ReadFile(installed / "node.dll").substr(0, 18);
    EXPECT_EQ(elf.substr(0, 4), std::string(ELFMAG));
    EXPECT_EQ(static_cast<int>(elf[16]), ET_DYN);
    // The launcher copy, executable; the player's settings kept.
    EXPECT_EQ(ReadFile(installed / "Vudazezore.exe"), launcherBytes);
    EXPECT_NE(fs::status(installed / "Vudazezore.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(ReadFile(installed / "GameStartSetting.xml").find("player-7"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(installed / "Resource3D"));

    // Shortcuts as desktop entries, valid ones showing the program's icon installed beside the copy; the
    // uninstall entry names the copy.
    const fs::path desktop = dir / "home" / "Desktop" / "测试登录器.desktop";
    const fs::path menu = dir / "share" / "applications" / "程序";
    EXPECT_EQ(ReadFile(installed / kLauncherIconFile).substr(1, 3), "PNG");
    for (const fs::path& entry : {desktop, menu / "测试登录器.desktop", menu / "卸载测试登录器.desktop"}) {
        ASSERT_TRUE(fs::exists(entry)) << entry;
        EXPECT_NE(ReadFile(entry).find(installed.string()), std::string::npos) << ReadFile(entry);
        EXPECT_NE(ReadFile(entry).find("\nIcon=" + (installed / kLauncherIconFile).string() + "\n"), std::string::npos)
            << ReadFile(entry);
        if (fs::exists("/usr/bin/desktop-file-validate")) {
            EXPECT_EQ(testsupport::RunProgram({"/usr/bin/desktop-file-validate", entry.string()}, dir / "validate.txt"), 0)
                << ReadFile(dir / "validate.txt");
        }
    }
    std::wstring icon;
    const std::wstring group = Utf8ToWide(GetListGroupFromUrl(site.server().Url("/m0/demo/oemserverlist.xml")));
    EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKeyPath(group), L"DisplayIcon", icon));
    EXPECT_EQ(icon, (installed / "Vudazezore.exe").wstring());

    // The copy runs from the install folder: it removes the file it was copied from and goes on normally.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(first / "Vudazezore.exe"); },
                                       std::chrono::seconds(20)));
    const fs::path log = installed / "Log" / "VudazezoreLog_00001.txt";
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return fs::exists(log) && Gb18030ToUtf8(ReadFile(log)).find("窗口模式启动") != std::string::npos; },
        std::chrono::seconds(30)))
        << (fs::exists(log) ? Gb18030ToUtf8(ReadFile(log)) : "no log");
    EXPECT_FALSE(testsupport::ProcessesOf(installed / "Vudazezore.exe").empty());
}

// The installer's first page has the keyboard as it comes up: Space, without a click, presses its first button
// (one-key installation), which starts the engine's download.
TEST_F(InstallerE2E, TheFirstPageAnswersAKeyWithoutAClick) {
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(testsupport::Md5Text(package)));
    fs::create_directories(dir / "home" / "Desktop");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
    testsupport::TypeKeys(display, {}, XK_space);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return site.server().CountRequests("/m1/miniclient/node.dll.pz") > 0; }, std::chrono::seconds(15)))
        << Output();
}

// An older launcher of another shortcut name at the install target left desktop shortcuts to that file: the
// install removes exactly those before it makes its own, so its new shortcut (to the same file) is kept, and a
// shortcut to another program stays.
TEST_F(InstallerE2E, InstallOverAnOlderLauncherReplacesOnlyItsDesktopShortcuts) {
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(testsupport::Md5Text(package)));
    const std::string listUrl = site.server().Url("/m0/demo/oemserverlist.xml");
    const std::wstring group = Utf8ToWide(GetListGroupFromUrl(listUrl));
    const fs::path older = installed / "Vudazezore.exe";
    ASSERT_NO_FATAL_FAILURE(AttachLauncher(older, [&](CUpdateSetting& settings) {
        settings.m_strOemSvrlstUrl = listUrl;
        settings.m_strShortCutName = WideToGb18030(L"旧登录器");
    }));
    SaveDirDialogFolder(ChooseGameDirValueName(L"00001"), installed.wstring());
    const fs::path desktop = dir / "home" / "Desktop";
    fs::create_directories(desktop);
    CreateShortcutsAndUninstallEntry(older.wstring(), {.shortcutName = L"旧登录器", .listGroup = group});
    const fs::path otherGame = dir / "other" / "Other.exe";
    WriteFile(otherGame, "");
    CreateShortcutsAndUninstallEntry(otherGame.wstring(), {.shortcutName = L"别的游戏", .listGroup = L"other"});
    ASSERT_TRUE(fs::exists(desktop / "旧登录器.desktop"));
    ASSERT_TRUE(fs::exists(desktop / "别的游戏.desktop"));

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
    ASSERT_TRUE(ClickUntil(At(170, 144), [&] { return site.server().CountRequests("/m1/miniclient/node.dll.pz") > 0; }))
        << Output();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return LauncherEnded(); }, std::chrono::seconds(40))) << Output();

    EXPECT_EQ(ReadFile(older), launcherBytes);
    EXPECT_FALSE(fs::exists(desktop / "旧登录器.desktop"));
    ASSERT_TRUE(fs::exists(desktop / "测试登录器.desktop"));
    EXPECT_NE(ReadFile(desktop / "测试登录器.desktop").find(older.string()), std::string::npos);
    EXPECT_NE(ReadFile(desktop / "别的游戏.desktop").find(otherGame.string()), std::string::npos);
}

// In the folder chooser a double click on a folder enters it: a click on the one folder inside then picks that one.
TEST_F(InstallerE2E, ADoubleClickInTheFolderChooserEntersTheFolder) {
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(testsupport::Md5Text(package)));
    // The chooser opens at the launcher's folder; this folder sorts first there.
    const fs::path inner = first / "0-outer" / "inner";
    fs::create_directories(inner);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
    // Own folder ("BtnCustomInstall" at 320,116), then the folder chooser ("BtnSelSaveDir" at 452,130).
    ASSERT_TRUE(ClickUntil(At(430, 144), [&] { return Output().find("安装窗口显示页面 4") != std::string::npos; }))
        << Output();
    constexpr SIZE kChooser{480, 400};
    std::optional<RECT> chooser;
    ASSERT_TRUE(ClickUntil(At(497, 145), [&] { return (chooser = ShownWindow(kChooser)).has_value(); })) << Output();
    // The first row of its folder list (12,68, 456 x 280).
    const POINT firstRow{chooser->left + 60, chooser->top + 68 + 9};
    testsupport::PressTimes presses(xvfb->Display());
    ASSERT_TRUE(testsupport::DoubleClickDelivered(display, presses, firstRow, 150));
    testsupport::ClickAt(display, firstRow);
    // OK (296,358, 80 x 28): the chosen folder is remembered.
    testsupport::ClickAt(display, {chooser->left + 336, chooser->top + 372});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return LoadDirDialogFolder(kSelectGameDirValue) == inner.wstring(); },
                                       std::chrono::seconds(10)))
        << WideToUtf8(LoadDirDialogFolder(kSelectGameDirValue));
    // The close button ("BtnInstallWndClose" at 550,22) ends the installer and the launcher.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !ShownWindow(kChooser); }, std::chrono::seconds(10)));
    testsupport::ClickAt(display, At(564, 34));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return LauncherEnded(); }, std::chrono::seconds(20))) << Output();
}

// The folder chooser, opened by keys and closed by them (Escape, then Enter), gives the keyboard back to the browse
// button that opened it: the next Space opens it again.
TEST_F(InstallerE2E, TheFolderChooserGivesTheKeyboardBackToTheBrowseButton) {
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(testsupport::Md5Text(package)));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
    // Own folder, the first page's second button; then the browse button, the second page's second tab stop.
    testsupport::TypeKeys(display, {}, XK_Tab);
    testsupport::TypeKeys(display, {}, XK_space);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Output().find("安装窗口显示页面 4") != std::string::npos; },
                                       std::chrono::seconds(10)))
        << Output();
    testsupport::TypeKeys(display, {}, XK_Tab);
    constexpr SIZE kChooser{480, 400};
    const auto chooserShown = [&] { return ShownWindow(kChooser).has_value(); };
    for (const KeySym closing : {XK_Escape, XK_Return}) {
        testsupport::TypeKeys(display, {}, XK_space);
        ASSERT_TRUE(testsupport::WaitUntil(chooserShown, std::chrono::seconds(10)))
            << "the chooser did not open before " << XKeysymToString(closing) << "; the keyboard is on " << FocusTold()
            << "\n"
            << Output();
        testsupport::TypeKeys(display, {}, closing);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !chooserShown(); }, std::chrono::seconds(10)))
            << XKeysymToString(closing) << " did not close the chooser\n"
            << Output();
    }
    testsupport::TypeKeys(display, {}, XK_space);
    EXPECT_TRUE(testsupport::WaitUntil(chooserShown, std::chrono::seconds(10)))
        << "Space did not open the chooser again; the keyboard is on " << FocusTold() << "\n"
        << Output();
}

// Under a window manager without a compositing manager (openbox alone) nothing blends a skin's soft shadow: the
// pixels it leaves mostly transparent show what lies below, never black. The main window (a launcher installed in
// its client folder) shows the desktop around its body, and the installer's first page, started over it from
// another folder, shows the main window around its own.
class InstallerOverTheMainWindowE2E : public InstallerE2E {
protected:
    // The site's list is the main window's, which names the main launcher's own build.
    void SetUp() override {
        SetUpUnderWindowManager();
        if (IsSkipped() || HasFatalFailure())
            return;
        PublishEngine();
    }
    ~InstallerOverTheMainWindowE2E() override {
        if (mainLauncher > 0) {
            kill(mainLauncher, SIGKILL);
            waitpid(mainLauncher, nullptr, 0);
        }
    }
    pid_t mainLauncher = 0;
};

TEST_F(InstallerOverTheMainWindowE2E, SoftShadowsShowWhatLiesBelowNotBlack) {
    // A plain desktop, which no black pixel passes for.
    const std::unique_ptr<gui::Bitmap> desktop = PlainDesktop();
    ASSERT_TRUE(desktop);

    // The main window as it renders headless, and the points where neither its background nor its dialog is as
    // much as half opaque.
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(LauncherE2E::InstallLauncher(list, false));
    const testsupport::HeadlessMainWindow main = testsupport::RenderMainWindow(list.Text(), {1024, 768});
    const RECT mainRect = main.window;
    const std::vector<POINT>& aroundMain = main.around;
    ASSERT_GT(aroundMain.size(), 1000u);

    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*main.picture, {mainRect.left, mainRect.top}, "e2e_unblended_main", {.edge = 24}));
    std::unique_ptr<gui::Bitmap> belowInstaller;
    ASSERT_TRUE(WaitForScreen("e2e_unblended_main_corners.png", [&](const gui::Bitmap& screen, std::string& found) {
        const double share = testsupport::DifferingShareAt(screen, *desktop, aroundMain);
        found = std::to_string(share) + " of " + std::to_string(aroundMain.size()) +
                " points around the main window differ from the desktop";
        belowInstaller = screen.Clone();
        return share < 0.01;
    }));
    mainLauncher = std::exchange(launcher, 0);

    ASSERT_NO_FATAL_FAILURE(LoadFirstPageLook());
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(testsupport::Md5Text(package)));
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(WaitForScreen("e2e_unblended_installer.png", [&](const gui::Bitmap& screen, std::string& found) {
        return FirstPageOver(screen, *belowInstaller, found);
    }));
}

// Started while a compositor runs, the installer draws its page for blending. When the compositor stops, the page
// is drawn at once as without one: the desktop shows around its skin, never black. (The compositor here only
// holds its selection: the server shows the page's own pixels, as a desktop does once its compositor stopped.)
TEST_F(InstallerE2E, TheFirstPageShowsTheDesktopAroundItOnceTheCompositorStops) {
    const std::unique_ptr<gui::Bitmap> desktop = PlainDesktop();
    ASSERT_TRUE(desktop);
    ASSERT_NO_FATAL_FAILURE(LoadFirstPageLook());
    testsupport::TestCompositorSelection compositor(xvfb->Display());
    ASSERT_TRUE(compositor.Own());
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(testsupport::Md5Text(package)));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForScreen("e2e_installer_blended.png", [&](const gui::Bitmap& screen, std::string& found) {
        return FirstPageOver(screen, *desktop, found, /*showsBelow=*/false);
    }));

    ASSERT_TRUE(compositor.Release());
    EXPECT_TRUE(
        WaitForScreen("e2e_installer_compositor_stopped.png", [&](const gui::Bitmap& screen, std::string& found) {
            return FirstPageOver(screen, *desktop, found);
        }));
    EXPECT_NE(Output().find("desktop: the compositing manager stopped"), std::string::npos) << Output();
}

// The second page (自定义保存目录), whose folder field has the keyboard as the page comes, with the program folder
// as its text.
class InstallerFolderFieldE2E : public InstallerE2E {
protected:
    // Starts the launcher (with `env` added to its environment) and opens the page by its button on the first.
    void OpenFolderPage(const std::vector<std::pair<std::string, std::string>>& env = {}) {
        ASSERT_NO_FATAL_FAILURE(InstallLauncher(testsupport::Md5Text(package)));
        ASSERT_NO_FATAL_FAILURE(Start(env));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
        // "BtnCustomInstall" at 320,116.
        ASSERT_TRUE(ClickUntil(At(430, 144), [&] { return Output().find("安装窗口显示页面 4") != std::string::npos; }))
            << Output();
    }
    // The folder field on the screen ("EdtSelSaveDir", 400 x 30 at 40,130).
    RECT Field() const { return MakeRect(origin.x + 40, origin.y + 130, 400, 30); }
    static int SelectedPixels(const gui::Bitmap& field) {
        const uint32_t selection = gui::ControlTheme{}.selectionFill & 0xFFFFFF;
        int count = 0;
        for (int y = 0; y < field.Height(); ++y)
            for (int x = 0; x < field.Width(); ++x)
                count += testsupport::NearColour(field.Row(y)[x], selection, 8);
        return count;
    }
    // The columns in which two pictures of the field differ.
    static std::vector<int> DifferingColumns(const gui::Bitmap& a, const gui::Bitmap& b) {
        std::vector<int> columns;
        for (int x = 0; x < a.Width(); ++x)
            for (int y = 0; y < a.Height(); ++y)
                if (!testsupport::NearColour(a.Row(y)[x], b.Row(y)[x])) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }
    // The page shows the field's text selected; End leaves the caret after the text, Left moves it a character
    // back (only the columns of the caret's old and new place change: the text stays), and Right brings back the
    // very picture of the end. `caretAtEnd`: the screen x of the caret after the text.
    void MoveTheCaret(int& caretAtEnd) {
        std::unique_ptr<gui::Bitmap> atEnd;
        const auto selectedShown = [&](const gui::Bitmap& screen, std::string& found) {
            const int selected = SelectedPixels(*testsupport::Crop(screen, Field()));
            found = std::to_string(selected) + " pixels of the field in the selection's colour";
            return selected > 100;
        };
        ASSERT_TRUE(WaitForScreen("e2e_install_folder_selected.png", selectedShown));
        testsupport::TypeKeys(display, {}, XK_End);
        ASSERT_TRUE(WaitForScreen("e2e_install_folder_end.png", [&](const gui::Bitmap& screen, std::string& found) {
            atEnd = testsupport::Crop(screen, Field());
            const int selected = SelectedPixels(*atEnd);
            found = std::to_string(selected) + " pixels of the field still in the selection's colour";
            return selected == 0;
        }));
        testsupport::TypeKeys(display, {}, XK_Left);
        std::vector<int> columns;
        ASSERT_TRUE(WaitForScreen("e2e_install_folder_left.png", [&](const gui::Bitmap& screen, std::string& found) {
            columns = DifferingColumns(*atEnd, *testsupport::Crop(screen, Field()));
            found = "the field differs from its picture at the end in " + std::to_string(columns.size()) + " columns";
            return !columns.empty();
        }));
        ASSERT_EQ(columns.size(), 2u) << "only the caret moves";
        EXPECT_GT(columns[1] - columns[0], 4) << "a character back";
        testsupport::TypeKeys(display, {}, XK_Right);
        EXPECT_TRUE(WaitForScreen("e2e_install_folder_right.png", [&](const gui::Bitmap& screen, std::string& found) {
            const size_t differing = DifferingColumns(*atEnd, *testsupport::Crop(screen, Field())).size();
            found = "the field differs from its picture at the end in " + std::to_string(differing) + " columns";
            return differing == 0;
        }));
        caretAtEnd = Field().left + columns[1];
    }
};

TEST_F(InstallerFolderFieldE2E, TheFolderFieldShowsItsCaretWhereTheKeysMoveIt) {
    ASSERT_NO_FATAL_FAILURE(OpenFolderPage());
    int caret = 0;
    ASSERT_NO_FATAL_FAILURE(MoveTheCaret(caret));
    EXPECT_GT(caret, Field().left + 60) << "after the folder's text";
}

// Pinyin typed into the folder field through fcitx5: the candidate window opens right below the caret after the
// folder's text (within a line), not at the field's start or at a corner of the window.
TEST_F(InstallerFolderFieldE2E, PinyinCandidatesOpenAtTheFolderFieldsCaret) {
    using testsupport::TestInputMethod;
    if (!TestInputMethod::Installed())
        GTEST_SKIP() << "fcitx5 with pinyin is not installed (scripts/setup installs it)";
    TestInputMethod fcitx(xvfb->Display(), dir / "fcitx5");
    ASSERT_TRUE(fcitx.Running()) << fcitx.Output();
    ASSERT_NO_FATAL_FAILURE(OpenFolderPage(fcitx.ProgramEnvironment()));
    int caret = 0;
    ASSERT_NO_FATAL_FAILURE(MoveTheCaret(caret));
    testsupport::TypeKeys(display, {XK_Control_L}, XK_space); // pinyin on
    for (const unsigned long key : {XK_z, XK_h, XK_a, XK_n, XK_g})
        testsupport::TypeKeys(display, {}, key);
    const RECT field = Field();
    std::string where;
    const bool atTheCaret =
        fcitx.OpensAtTheCaret(display, RECT{caret - 10, field.top, field.right, field.bottom}, 50, where);
    SaveScreen("e2e_install_folder_candidates.png");
    EXPECT_TRUE(atTheCaret) << where << "\n" << fcitx.Output();
}

TEST_F(InstallerE2E, DigestMismatchInstallsNothingAndSaysWhy) {
    // Mirror 3 serves the package too, so the last mirror's failure, which the page ends with, is the digest's.
    site.server().AddFile("/m3/miniclient/node.dll.pz", package);
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(std::string(32, 'A')));
    fs::create_directories(dir / "home" / "Desktop");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Own folder ("BtnCustomInstall" at 320,116); on page 2 that point is the folder box.
    ASSERT_TRUE(ClickUntil(At(430, 144), [&] { return Output().find("安装窗口显示页面 4") != std::string::npos; }))
        << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SaveScreen("e2e_install_page2.png");
    // The folder chooser ("BtnSelSaveDir" at 452,130).
    constexpr SIZE kChooser{480, 400};
    std::optional<RECT> chooser;
    ASSERT_TRUE(ClickUntil(At(497, 145), [&] { return (chooser = ShownWindow(kChooser)).has_value(); })) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    SaveScreen("e2e_folder_chooser.png");
    // Its Cancel button (388,358, 80 x 28) changes nothing.
    testsupport::ClickAt(display, {chooser->left + 428, chooser->top + 372});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !ShownWindow(kChooser); },
                                       std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Next ("BtnNext" at 230,210, 140 x 40) with the program folder the page shows; on page 3 that point is the
    // Cancel button, so it is clicked again only while page 2 is up.
    ASSERT_TRUE(ClickUntil(At(300, 230), [&] { return Output().find("安装窗口显示页面 5") != std::string::npos; }))
        << Output();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Output().find("游戏必要文件下载失败: node.dll, ERROR: 安装包MD5校验失败") != std::string::npos; },
        std::chrono::seconds(30)))
        << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    SaveScreen("e2e_install_digest_mismatch.png");
    // The close button ("BtnInstallWndClose" at 550,22) ends the installer and the launcher.
    testsupport::ClickAt(display, At(564, 34));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return LauncherEnded(); }, std::chrono::seconds(20))) << Output();
    EXPECT_FALSE(fs::exists(first / "node.dll"));
    EXPECT_FALSE(fs::exists(first / "GameStartSetting.xml"));
    EXPECT_FALSE(fs::exists(dir / "home" / "Desktop" / "测试登录器.desktop"));
    EXPECT_EQ(ReadFile(first / "Vudazezore.exe"), launcherBytes);
}

} // namespace
