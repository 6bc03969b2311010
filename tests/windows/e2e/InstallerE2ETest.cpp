// The launcher's first run on an X server of the test's own (Xvfb), in a temporary home folder, against a
// loopback operator site, driven only through X input: the installer's pages, the one-key installation with the
// web engine package from the second mirror, the installed copy taking over from the install folder; and a
// package whose digest differs from the operator's, which installs nothing and says why.
#include "core/system/RegistryValues.h"
#include "core/system/Shortcuts.h"
#include "core/settings/GameStartSetting.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "patch/PatchPackWriter.h"
#include "support/OperatorSite.h"
#include "support/RunProgram.h"
#include "support/SandboxEnv.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "windows/FolderChooser.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <functional>
#include <cstdlib>
#include <elf.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr SIZE kScreen{1024, 768};
constexpr SIZE kInstaller{600, 288};

// The pids of processes whose program file is `program` (the installed copy, started by the launcher).
std::vector<pid_t> ProcessesOf(const fs::path& program) {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && exe == program)
            pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

class InstallerE2E : public ::testing::Test {
protected:
    InstallerE2E() : sandbox(dir.path()) {}
    ~InstallerE2E() override {
        if (launcher > 0) {
            kill(launcher, SIGKILL);
            waitpid(launcher, nullptr, 0);
        }
        for (pid_t pid : ProcessesOf(installed / "Vudazezore.exe"))
            kill(pid, SIGKILL);
        if (display)
            XCloseDisplay(display);
        xvfb.reset();
    }

    void SetUp() override {
        if (!testsupport::Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        xvfb = std::make_unique<testsupport::Xvfb>(std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy) +
                                                   "x24");
        ASSERT_FALSE(xvfb->Display().empty());
        display = XOpenDisplay(xvfb->Display().c_str());
        ASSERT_NE(display, nullptr);
        // A window the launcher destroys between listing and asking about it is no failure of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        engine = ReadFile(TEST_WEB_ENGINE_DIR "/node.dll");
        WriteFile(dir / "engine" / "node.dll", engine);
        std::string error;
        ASSERT_TRUE(PackSingleFile(dir / "engine" / "node.dll", PackOptions{}, dir / "node.dll.pz", error)) << error;
        package = ReadFile(dir / "node.dll.pz");
        // Mirror 1 answers 404, mirror 2 serves the package (slowly, so page 3 can be seen), mirror 3 is missing.
        site.server().AddSlowFile("/m2/miniclient/miniclient/node.dll.pz", package, 1500);
        testsupport::ServerListBuilder list;
        list.Version("20261214").Option("groupid", "demo").Address("dx1", "127.0.0.1:7000");
        list.Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}});
        site.PublishServerList(list, true);
    }

    // The launcher with the settings attached, in its first folder.
    void InstallLauncher(const std::string& digest) {
        CUpdateSetting settings;
        settings.m_strOemSvrlstUrl = site.server().Url("/m0/demo/oemserverlist.xml");
        settings.m_strUpdateExe = "Vudazezore.exe";
        settings.m_strGameExe = "Game.exe";
        settings.m_strShortCutName = WideToGb18030(L"测试登录器");
        settings.m_WebEnginePackUrls = site.server().Url("/m1/miniclient/node.dll.pz") + ";" +
                                       site.server().Url("/m2/miniclient/miniclient/node.dll.pz") + ";" +
                                       site.server().Url("/m3/miniclient/node.dll.pz");
        settings.m_WebEnginePackMd5 = digest;
        ASSERT_TRUE(settings.m_ClassInfo.SaveFile((dir / "settings.xml").wstring()));
        fs::create_directories(first);
        ASSERT_EQ(testsupport::RunProgram({YPKTOOL_PATH, "attach", LAUNCHER_PATH, (first / "Vudazezore.exe").string(),
                                           (dir / "settings.xml").string()},
                                          dir / "tool.txt"),
                  0)
            << ReadFile(dir / "tool.txt");
        fs::permissions(first / "Vudazezore.exe", fs::perms::owner_all);
        launcherBytes = ReadFile(first / "Vudazezore.exe");
    }

    void Start() {
        testsupport::ScopedEnv shown("DISPLAY", xvfb->Display());
        testsupport::ScopedEnv debug("LAUNCHER_DEBUG", "1");
        launcher = testsupport::SpawnProgram({(first / "Vudazezore.exe").string()}, dir / "output.txt");
        ASSERT_GT(launcher, 0);
    }

    bool FindInstaller() { return FindWindowOfSize(kInstaller, origin); }
    // The place of a shown top-level window of that size.
    bool FindWindowOfSize(SIZE size, POINT& place) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                attributes.width == size.cx && attributes.height == size.cy) {
                place = {attributes.x, attributes.y};
                found = true;
            }
        }
        if (children)
            XFree(children);
        return found;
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
    void Save(const std::string& name) {
        const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
        testsupport::SaveScreenshot(display, 0, MakeRect(0, 0, kScreen.cx, kScreen.cy),
                                    fs::path(folder ? folder : dir.path().string()) / name);
    }
    std::string Output() const { return ReadFile(dir / "output.txt"); }
    bool Exited(int& status) { return waitpid(launcher, &status, WNOHANG) == launcher; }

    std::unique_ptr<testsupport::Xvfb> xvfb;
    testsupport::TempDir dir;
    testsupport::SandboxEnv sandbox;
    testsupport::OperatorSite site;
    fs::path first = dir / "first";
    fs::path installed = dir / "home" / "Games" / "client";
    std::string engine, package, launcherBytes;
    pid_t launcher = 0;
    Display* display = nullptr;
    POINT origin{};
};

TEST_F(InstallerE2E, OneKeyInstallTakesTheEngineFromTheSecondMirrorAndStartsFromTheInstallFolder) {
    InstallLauncher(testsupport::Md5Text(package));
    // An earlier installation of the group left its folder remembered, with the player's game settings in it.
    fs::create_directories(installed);
    GameStartSetting playerSettings;
    playerSettings.m_LoginName = "player-7";
    ASSERT_TRUE(playerSettings.m_ClassInfo.SaveFile((installed / "GameStartSetting.xml").wstring()));
    SaveDirDialogFolder(ChooseGameDirValueName(L"00001"), installed.wstring());
    fs::create_directories(dir / "home" / "Desktop");
    Start();

    ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Save("e2e_install_page1.png");
    // One-key installation ("BtnOnekeyInstall" at 60,116, 220 x 56). A click the busy machine lost is made again;
    // on page 3 that point is the progress bar, where a click does nothing.
    ASSERT_TRUE(ClickUntil(At(170, 144), [&] { return site.server().CountRequests("/m1/miniclient/node.dll.pz") > 0; }))
        << Output();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return site.server().CountRequests("/m2/miniclient/miniclient/node.dll.pz") > 0; },
        std::chrono::seconds(20)))
        << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Save("e2e_install_page3.png");

    int status = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Exited(status); }, std::chrono::seconds(30))) << Output();
    launcher = 0;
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
    EXPECT_FALSE(ProcessesOf(installed / "Vudazezore.exe").empty());
}

TEST_F(InstallerE2E, DigestMismatchInstallsNothingAndSaysWhy) {
    // Mirror 3 serves the package too, so the last mirror's failure, which the page ends with, is the digest's.
    site.server().AddFile("/m3/miniclient/node.dll.pz", package);
    InstallLauncher(std::string(32, 'A'));
    fs::create_directories(dir / "home" / "Desktop");
    Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return FindInstaller(); }, std::chrono::seconds(30))) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Own folder ("BtnCustomInstall" at 320,116); on page 2 that point is the folder box.
    ASSERT_TRUE(ClickUntil(At(430, 144), [&] { return Output().find("安装窗口显示页面 4") != std::string::npos; }))
        << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Save("e2e_install_page2.png");
    // The folder chooser ("BtnSelSaveDir" at 452,130).
    POINT chooser{};
    ASSERT_TRUE(ClickUntil(At(497, 145), [&] { return FindWindowOfSize({480, 400}, chooser); })) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Save("e2e_folder_chooser.png");
    // Its Cancel button (388,358, 80 x 28) changes nothing.
    testsupport::ClickAt(display, {chooser.x + 428, chooser.y + 372});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !FindWindowOfSize({480, 400}, chooser); },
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
    Save("e2e_install_digest_mismatch.png");
    // The close button ("BtnInstallWndClose" at 550,22) ends the installer and the launcher.
    testsupport::ClickAt(display, At(564, 34));
    int status = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Exited(status); }, std::chrono::seconds(20))) << Output();
    launcher = 0;
    EXPECT_FALSE(fs::exists(first / "node.dll"));
    EXPECT_FALSE(fs::exists(first / "GameStartSetting.xml"));
    EXPECT_FALSE(fs::exists(dir / "home" / "Desktop" / "测试登录器.desktop"));
    EXPECT_EQ(ReadFile(first / "Vudazezore.exe"), launcherBytes);
}

} // namespace
