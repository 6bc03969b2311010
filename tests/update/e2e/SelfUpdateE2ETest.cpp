// The launcher updates itself with real processes over loopback: launcher v1 (the built program with an
// attached settings document) reads a server list that names launcher v2, downloads and checks it and hands
// over; the copy replaces v1 in the client folder and starts v2 there with the resume switch.
#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "support/OperatorSite.h"
#include "support/RunProgram.h"
#include "support/SandboxEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::MirrorFault;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr auto kLimit = std::chrono::seconds(60);

std::string Settings(const std::string& version, const std::string& listMirrors) {
    CUpdateSetting settings;
    settings.m_strOrvanceVer = version;
    settings.m_strOemSvrlstUrl = listMirrors;
    settings.m_strUpdateExe = "Vudazezore.exe";
    TempDir dir;
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile((dir / "settings.xml").wstring()));
    return ReadFile(dir / "settings.xml");
}

class SelfUpdateE2E : public ::testing::Test {
protected:
    SelfUpdateE2E() : sandbox(dir.path()) {
        fs::create_directories(dir / "client");
        fs::create_directories(dir / "build");
    }

    // A launcher with the version and the server-list mirrors attached; returns its bytes.
    std::string MakeLauncher(const std::string& name, const std::string& version, const std::string& listMirrors) {
        WriteFile(dir / "build" / (name + ".settings"), Settings(version, listMirrors));
        WriteFile(dir / "build" / (name + ".config"), testsupport::FullServerList().Text());
        const fs::path out = dir / "build" / name;
        EXPECT_EQ(testsupport::RunProgram({YPKTOOL_PATH, "attach", LAUNCHER_PATH, out.string(),
                                           (dir / "build" / (name + ".settings")).string(),
                                           (dir / "build" / (name + ".config")).string()},
                                          dir / "tool.txt"),
                  0)
            << ReadFile(dir / "tool.txt");
        return ReadFile(out);
    }

    // Publishes v2 and a list naming it with `md5`; installs v1 in the client folder as `installedName`.
    void Publish(const std::vector<MirrorFault>& launcherMirrors, bool correctMd5, const std::string& installedName) {
        const std::string listPath = "/demo/oemserverlist.xml";
        const std::string listMirrors = site.server().Url("/m0" + listPath);
        v1 = MakeLauncher("v1", "1", listMirrors);
        v2 = MakeLauncher("v2", "2", listMirrors);
        std::string md5 = testsupport::Md5Text(correctMd5 ? v2 : v1 + "x");
        for (char& c : md5)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c))); // published in lower case
        const std::string launcherUrls = site.PublishLauncher(v2, launcherMirrors);
        testsupport::ServerListBuilder list = testsupport::FullServerList();
        list.Launcher("2", md5, launcherUrls, "");
        site.PublishServerList(list, true, {MirrorFault::None});
        installed = dir / "client" / installedName;
        WriteFile(installed, v1);
        fs::permissions(installed, fs::perms::owner_all);
    }

    // Runs v1 and returns its exit code.
    int RunV1() { return testsupport::RunProgram({installed.string()}, output, kLimit); }

    // What the processes printed, with the logs of the client folder and of the copy in DownloadTemp.
    std::string Output() const {
        std::string text = fs::exists(output) ? ReadFile(output) : std::string();
        for (const fs::path& log : {dir / "client" / "Log" / "VudazezoreLog_00001.txt",
                                    dir / "client" / "DownloadTemp" / "Log" / "VudazezoreLog_00001.txt"}) {
            if (fs::exists(log))
                text += "\n--- " + log.string() + "\n" + Gb18030ToUtf8(ReadFile(log));
        }
        return text;
    }
    std::wstring Log() const {
        const fs::path log = dir / "client" / "Log" / "VudazezoreLog_00001.txt";
        return fs::exists(log) ? Gb18030ToWide(ReadFile(log)) : std::wstring();
    }
    size_t LogCount(const std::wstring& text) const {
        const std::wstring log = Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::wstring::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    // The resumed launcher (a grandchild) has shown the list and ended: its output ends with the list.
    bool ResumedRunFinished() const {
        const std::string out = fs::exists(output) ? ReadFile(output) : std::string();
        const size_t resumed = out.find("launcher updated: resumed without a launcher check");
        return resumed != std::string::npos && out.find("server list (download)", resumed) != std::string::npos;
    }

    TempDir dir;
    testsupport::SandboxEnv sandbox;
    testsupport::OperatorSite site;
    std::string v1, v2;
    fs::path installed;
    fs::path output = dir / "output.txt";
};

TEST_F(SelfUpdateE2E, NewLauncherReplacesTheOldOneAndResumesWithoutCheckingAgain) {
    Publish({MirrorFault::NotFound, MirrorFault::None}, true, "Vudazezore.exe");
    EXPECT_EQ(RunV1(), 255) << Output(); // v1 ends itself after the hand-over
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ResumedRunFinished(); }, kLimit)) << Output();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(dir / "client" / "DownloadTemp" / "Vudazezore.exe"); },
                                       kLimit));
    EXPECT_TRUE(ReadFile(installed) == v2);
    EXPECT_FALSE(fs::exists(dir / "client" / "Vudazezore.exe.TMP"));
    EXPECT_EQ(LogCount(L"替换登录器,执行新版本"), 1u);
    EXPECT_EQ(LogCount(L"版本: 老["), 1u); // only v1 looked for a newer launcher
    EXPECT_EQ(LogCount(L"跳过更新自己,继续更新!"), 1u);
    EXPECT_EQ(site.RequestsFor("/launcher/Vudazezore.exe"), 2);
}

TEST_F(SelfUpdateE2E, WrongDigestReplacesNothingAndTheOldLauncherGoesOn) {
    Publish({MirrorFault::None, MirrorFault::None}, false, "Vudazezore.exe");
    EXPECT_EQ(RunV1(), 0) << Output();
    EXPECT_NE(Output().find("server list (download)"), std::string::npos) << Output();
    EXPECT_TRUE(ReadFile(installed) == v1);
    EXPECT_EQ(LogCount(L"下载的登录器MD5不匹配!"), 2u);
    EXPECT_EQ(LogCount(L"替换登录器,执行新版本"), 0u);
}

TEST_F(SelfUpdateE2E, FailedCopyPutsTheOldLauncherBackAndItGoesOn) {
    // The new launcher's place is taken by a folder, so the copy fails after the old file was moved aside.
    Publish({MirrorFault::None}, true, "old launcher");
    fs::create_directories(dir / "client" / "Vudazezore.exe");
    EXPECT_EQ(RunV1(), 255) << Output();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ResumedRunFinished(); }, kLimit)) << Output();
    EXPECT_TRUE(ReadFile(installed) == v1);
    EXPECT_FALSE(fs::exists(dir / "client" / "old launcher.TMP"));
    // The hand-over runs before any log file is open; the player is told in a message box.
    EXPECT_NE(Output().find("登录器从临时目录复制到客户端目录下失败!"), std::string::npos) << Output();
}

// A published launcher with the right digest that the system cannot start: the running launcher says so and goes
// on with the update instead of ending without a successor.
TEST_F(SelfUpdateE2E, NewLauncherThatCannotStartLeavesTheOldOneRunning) {
    const std::string listMirrors = site.server().Url("/m0/demo/oemserverlist.xml");
    v1 = MakeLauncher("v1", "1", listMirrors);
    const std::string unstartable = "#!/nonexistent/interpreter\n";
    testsupport::ServerListBuilder list = testsupport::FullServerList();
    list.Launcher("2", testsupport::Md5Text(unstartable), site.PublishLauncher(unstartable, {MirrorFault::None}), "");
    site.PublishServerList(list, true, {MirrorFault::None});
    installed = dir / "client" / "Vudazezore.exe";
    WriteFile(installed, v1);
    fs::permissions(installed, fs::perms::owner_all);

    EXPECT_EQ(RunV1(), 0) << Output();
    EXPECT_NE(Output().find("新版登录器无法启动, 继续使用当前登录器。"), std::string::npos) << Output(); // the box
    EXPECT_NE(Output().find("server list (download)"), std::string::npos) << Output();
    EXPECT_EQ(LogCount(L"新版登录器无法启动, 继续使用当前登录器"), 1u);
    EXPECT_TRUE(ReadFile(installed) == v1);
}

TEST_F(SelfUpdateE2E, EveryLauncherMirrorFailingSkipsTheSelfUpdate) {
    Publish({MirrorFault::Refuse, MirrorFault::NotFound}, true, "Vudazezore.exe");
    EXPECT_EQ(RunV1(), 0) << Output();
    EXPECT_NE(Output().find("server list (download)"), std::string::npos) << Output();
    EXPECT_TRUE(ReadFile(installed) == v1);
    EXPECT_EQ(LogCount(L"下载新版登录器失败,尝试继续更新流程"), 1u);
}

} // namespace
