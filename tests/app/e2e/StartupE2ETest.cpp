// The built launcher started as a real process in sandbox client folders: single instance, the command line and
// environment modes, the log header, and a broken settings document.
#include "LauncherProcess.h"
#include "LauncherSandbox.h"
#include "core/files/FileUtil.h"
#include "core/serverlist/YpkContainer.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/MaskedTexts.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/ServerListFixture.h"
#include "support/WaitUntil.h"

#include "patch/PatchPackWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>

namespace fs = std::filesystem;
using e2e::ChildProgram;
using e2e::LauncherSandbox;
using e2e::RunToEnd;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Printed by the normal run once the start-up has handed over to it.
constexpr const char* kNormalRun = "QZKorvel BfDoModal";

std::string EnvName(const MaskedText& masked) {
    return WideToUtf8(UnmaskWide(masked));
}

// The log is written in GB18030; converting it lets the tests search it with the UTF-8 literals of
// this source. ASCII text passes through unchanged, which the size test relies on.
std::string LogOf(const fs::path& folder) {
    return Gb18030ToUtf8(ReadFile(folder / "Log" / "VudazezoreLog_e2e.txt"));
}

// Repeats one stalling address three times, joined with the ";" that separates mirrors, so moving
// on to the next mirror only reaches the same stall.
std::string StallingMirrors(const testsupport::RawHttpServer& server) {
    const std::string url = server.Url("/e2e/oemserverlist.xml");
    return url + ";" + url + ";" + url;
}

TEST(LauncherStartup, SecondStartActivatesTheFirstAndALauncherInDownloadTempRunsBeside) {
    LauncherSandbox sandbox;
    testsupport::RawHttpServer stalling(testsupport::RawHttpServer::Fault::Stall, std::string(100000, 'x'));
    const fs::path client = sandbox.MakeClientFolder("client");
    const fs::path launcher =
        sandbox.MakeLauncher(client, [&](CUpdateSetting& s) {
            s.m_strOemSvrlstUrl = StallingMirrors(stalling);
            s.m_Timeout = 600; // the stalled download must outlast the whole test
        });
    // The first launcher has to stay alive in the background, so it is a ChildProgram and not a
    // RunToEnd, which would block. Its download never completes here; the destructor kills it when
    // the test leaves.
    ChildProgram first(launcher, {}, sandbox.Env(), client);
    ASSERT_TRUE(first.WaitForOutput("[文件] LoginServerList.xml")) << first.Output();
    // The first launcher is settled once its download has reached the stalling server and the file it receives
    // into (a temporary name beside the target) exists.
    const auto receiving = [&] {
        // While this is polled the folder may not exist yet. The error code turns that into an
        // empty iteration, and so into false, where an exception would end the test.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(client / "DownloadTemp", error))
            if (entry.path().filename().string().rfind("LoginServerList.xml", 0) == 0)
                return true;
        return false;
    };
    // Both conditions are needed before the snapshot: if the receiving file appeared after it, the
    // later comparison would fail although the second start had touched nothing.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stalling.requestCount() > 0 && receiving(); }));

    // The first launcher keeps writing its own log while it runs; everything else must stay as it is.
    const auto withoutLog = [](std::vector<std::string> entries) {
        // Snapshot lines begin with the path relative to the client folder, so this drops the
        // files inside Log. The entry of the folder itself stays, which does no harm because
        // folders carry no time.
        std::erase_if(entries, [](const std::string& entry) { return entry.rfind("Log/", 0) == 0; });
        return entries;
    };
    const auto before = withoutLog(e2e::Snapshot(client));
    // RunToEnd returns only when the second launcher has ended, so everything it might have
    // written is on disk before the snapshots are compared.
    const auto second = RunToEnd(launcher, {}, sandbox.Env(), client);
    EXPECT_EQ(second.end.exitCode, 0);
    EXPECT_NE(second.output.find("已经有同一个登录器在运行了,退出"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find(kNormalRun), std::string::npos);
    // The first launcher reports the request from its own process, possibly after the second has
    // ended, so this waits for the text where a single look at the output could come too early.
    EXPECT_TRUE(first.WaitForOutput("another start in this folder asked for this launcher"));
    EXPECT_EQ(withoutLog(e2e::Snapshot(client)), before);

    // A launcher in the client's DownloadTemp takes no lock: it runs its normal run while the first still runs.
    const fs::path beside = sandbox.MakeLauncher(client / "DownloadTemp");
    // Environment and runtime folder are the same as for the first launcher, so the difference
    // lies in where this one is placed. Its settings are the defaults, whose refused port makes
    // the download fail at once and the built-in list take over.
    const auto besideRun = RunToEnd(beside, {}, sandbox.Env(), client / "DownloadTemp");
    EXPECT_EQ(besideRun.end.exitCode, 0);
    EXPECT_NE(besideRun.output.find("using the built-in server list"), std::string::npos) << besideRun.output;
    EXPECT_TRUE(fs::exists(client / "DownloadTemp" / "Log" / "VudazezoreLog_e2e.txt"));
    // The first launcher must still be held by its stalled download; had it given up, the two
    // normal runs would not have overlapped.
    EXPECT_FALSE(first.Output().find("using the built-in") != std::string::npos);
}

// One start of the launcher. `normalRun` is checked both ways: true demands kNormalRun in the
// output, false demands that it is absent.
struct SwitchCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool normalRun;
    std::vector<std::string> shown;  // in the output
    std::vector<std::string> hidden; // never in the output nor in the log
};

TEST(LauncherStartup, EverySwitchAndEnvironmentModeTakesItsBranch) {
    LauncherSandbox sandbox;
    const fs::path client = sandbox.MakeClientFolder("client");
    const fs::path launcher = sandbox.MakeLauncher(client);
    // The registration window reads its site settings before it says it needs a display.
    WriteFile(client / "Resource3D" / "Setting" / "ServerList.xml",
              "<root><class name=\"GameServerList\"><group name=\"website\">"
              "<data name=\"m_WndRegisterUrl\" value=\"http://127.0.0.1/register\"/></group></class></root>");
    const std::string loginVariable = EnvName(kMaskedLoginCommandSwitch);
    const std::string timeoutVariable = EnvName(kMaskedEnvDownloadTimeout);
    // The cases share one client folder and so one log file, and hidden texts are searched in the
    // whole log. Order therefore matters: the replace case that must not show the handover message
    // stands before the one that provokes it, and a new case must not log a text that a later one
    // hides.
    const SwitchCase cases[] = {
        {"no arguments", {}, {}, true, {}, {}},
        {"two characters", {"ab"}, {}, true, {"命令行:ab"}, {}},
        {"keep files", {"KPF"}, {}, true, {}, {}},
        {"second launch mode", {"sl2"}, {}, true, {}, {}},
        {"third launch mode", {"SL3"}, {}, true, {}, {}},
        {"registration window", {"REG"}, {}, false, {"the registration window needs a display"}, {}},
        {"uninstall in quotes", {"\"del\""}, {}, false, {"[程序卸载]", "(no terminal: No)"}, {}},
        {"resume", {"RSM"}, {loginVariable + "=LOGIN_CMD resume-secret"}, true,
         {"更新后登录命令:LOGIN_CMD<已隐藏"}, {"resume-secret"}},
        {"replace without text", {"RPL"}, {}, false, {}, {"交接命令缺少进程号或路径"}},
        {"replace without a process id", {"RPL", "/some/path"}, {}, false, {"交接命令缺少进程号或路径"}, {}},
        {"clean-up of a missing copy", {"cln", "0", "/some/path"}, {}, true, {"登录器从临时位置删除成功!"}, {}},
        {"login command", {"LOGIN_CMD", "token-secret", "more"}, {}, true, {"登录命令:LOGIN_CMD<已隐藏"},
         {"token-secret"}},
        {"MD5 stamp without a file", {"SETMD5", " "}, {}, true, {}, {}},
        {"download time-out", {}, {timeoutVariable + "=30"}, true, {}, {}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunToEnd(launcher, c.args, sandbox.Env(c.env), client);
        // Every case ends with 0, also those that stop with a message, so the branch taken has to
        // be read from the output.
        EXPECT_EQ(run.end.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find(kNormalRun) != std::string::npos, c.normalRun) << run.output;
        for (const std::string& text : c.shown)
            EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
        for (const std::string& text : c.hidden) {
            // A login command is echoed with its keyword, as in "LOGIN_CMD<已隐藏", but its argument
            // must appear neither here nor in the log. Checking one of them would miss a leak into
            // the other.
            EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
            EXPECT_EQ(LogOf(client).find(text), std::string::npos) << text;
        }
    }
    // The uninstall, replace and clean-up cases deal with removing or replacing program files;
    // none of them may have cost the launcher itself.
    EXPECT_TRUE(fs::exists(launcher));
}

TEST(LauncherStartup, ToolModesWriteTheirFilesAndEnd) {
    LauncherSandbox sandbox;
    const fs::path client = sandbox.MakeClientFolder("client");
    const fs::path launcher = sandbox.MakeLauncher(client);
    const fs::path work = sandbox.root() / "work";
    fs::create_directories(work);

    // MD5 stamp: the launcher's own MD5 into the launcher section of the named file.
    const fs::path update = work / "update.xml";
    // The md5 element starts out empty, so a value found in it afterwards comes from the run.
    WriteFile(update, "<?xml version=\"1.0\" ?>\n<root><orvance><ver>2</ver><md5></md5></orvance></root>\n");
    auto run = RunToEnd(launcher, {"SETMD5", update.string()}, sandbox.Env(), work);
    EXPECT_EQ(run.end.exitCode, 0);
    EXPECT_EQ(run.output.find(kNormalRun), std::string::npos);
    // The expected value is taken over the launcher file as it lies on disk, attached settings
    // document included, not over the plain build that it was made from.
    EXPECT_NE(ReadFile(update).find("<md5>" + GetFileMd5Hex(launcher.wstring()) + "</md5>"), std::string::npos)
        << ReadFile(update);

    // File conversion: both files joined and enciphered into the cipher mode's file in the current folder; it
    // wins over a refresh folder set at the same time.
    WriteFile(work / "a.xml", "<root>first</root>");
    WriteFile(work / "b.xml", "<root>second</root>");
    const fs::path refresh = sandbox.root() / "lists";
    // The working folder is `work`, and the output is looked for there: no output path is handed
    // over, so the current folder decides where the file goes.
    run = RunToEnd(launcher, {},
                   sandbox.Env({EnvName(kMaskedEnvConvertFileA) + "=" + (work / "a.xml").string(),
                                EnvName(kMaskedEnvConvertFileB) + "=" + (work / "b.xml").string(),
                                EnvName(kMaskedEnvSvrListRefreshDir) + "=" + refresh.string() + "/"}),
                   work);
    EXPECT_EQ(run.end.exitCode, 0);
    EXPECT_EQ(run.output.find(kNormalRun), std::string::npos);
    std::string plain;
    ASSERT_TRUE(LoadYpkFile((work / Unmask(kMaskedCipherOutputName)).wstring(), plain, true));
    // The contents are joined in the order A, B with nothing between them, so the result has two
    // root elements and is compared as text.
    EXPECT_EQ(plain, "<root>first</root><root>second</root>");
    // The refresh folder was never created by the test, so its absence shows that the refresh did
    // not run at all, not merely that it wrote no list.
    EXPECT_FALSE(fs::exists(refresh));
}

TEST(LauncherStartup, ServerListRefreshWritesTheListFromTheFirstMirrorThatServesOne) {
    LauncherSandbox sandbox;
    testsupport::HttpTestServer site;
    const std::string list = testsupport::FullServerList().Text();
    site.AddFile("/good/oemserverlist.xml", list);
    // This mirror answers with a page that is not a list, so the download itself succeeds. The
    // launcher has to judge the content and go on to the next mirror.
    site.AddFile("/error-page/oemserverlist.xml", "<html><body>maintenance</body></html>");
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/e2e/oemserverlist.xml";
    struct Case {
        const char* name;
        std::string mirrors;
        bool written;
    };
    const Case cases[] = {
        {"refused, error page, good", refused + ";" + site.Url("/error-page/oemserverlist.xml") + ";" +
                                          site.Url("/good/oemserverlist.xml"),
         true},
        {"no mirror serves a list", refused + ";" + site.Url("/error-page/oemserverlist.xml"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own client folder, "client-a" or "client-b", so nothing the first run
        // leaves behind can serve as a list in the second.
        const fs::path client = sandbox.MakeClientFolder(std::string("client-") + (c.written ? "a" : "b"));
        const fs::path launcher =
            sandbox.MakeLauncher(client, [&](CUpdateSetting& s) { s.m_strOemSvrlstUrl = c.mirrors; });
        // The target is not created here, so in the written case the launcher has to make the
        // folder, including its parent "refreshed".
        const fs::path target = sandbox.root() / "refreshed" / c.name;
        const auto run = RunToEnd(
            launcher, {}, sandbox.Env({EnvName(kMaskedEnvSvrListRefreshDir) + "=" + target.string() + "/"}), client);
        // The exit code is 0 even when no mirror serves a list; only the presence of the file
        // tells the two outcomes apart.
        EXPECT_EQ(run.end.exitCode, 0);
        EXPECT_EQ(run.output.find(kNormalRun), std::string::npos) << run.output;
        EXPECT_EQ(fs::exists(target / "LoginServerList.xml"), c.written);
        if (c.written) {
            EXPECT_EQ(ReadFile(target / "LoginServerList.xml"), list);
        }
    }
}

TEST(LauncherStartup, LogHeaderAndTheSizeLimitOfTheLogFile) {
    struct Case {
        size_t oldSize;
        bool kept;
    };
    // The two sizes lie on either side of the limit: 307200 bytes (300 * 1024) is still appended
    // to, one byte more makes the launcher start the file afresh.
    for (const Case c : {Case{307200, true}, Case{307201, false}}) {
        SCOPED_TRACE(c.oldSize);
        LauncherSandbox sandbox;
        const fs::path client = sandbox.MakeClientFolder("client");
        const fs::path launcher = sandbox.MakeLauncher(client);
        fs::create_directories(client / "Log");
        WriteFile(client / "Log" / "VudazezoreLog_e2e.txt", std::string(c.oldSize, 'o'));
        const auto run = RunToEnd(launcher, {}, sandbox.Env(), client);
        ASSERT_EQ(run.end.exitCode, 0) << run.output;
        const std::string log = LogOf(client);
        // Looking for the old bytes at position 0 shows that they are intact and that the new
        // lines come after them.
        EXPECT_EQ(log.rfind(std::string(c.oldSize, 'o'), 0) == 0, c.kept);
        if (!c.kept) {
            // The file must not be shortened to its tail either: no run of the old filler may
            // remain.
            EXPECT_EQ(log.find("ooo"), std::string::npos);
        }
        // The header, in order: banner, build stamp, file version, current time, settings loaded.
        const std::regex header("\\]: ========登录器启动=========\r?\n"
                                ".*\\]: 编译时间: [0-9a-f]{8} \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r?\n"
                                ".*\\]: 文件版本: 3,0,0,45\r?\n"
                                ".*\\]: 当前时间: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d .*\r?\n"
                                ".*\\]: 加载配置成功");
        // The dot does not match a line end, so the five header lines must follow each other
        // directly. On failure only the last 2000 bytes are printed, because a kept log carries
        // 300 KB of filler in front.
        EXPECT_TRUE(std::regex_search(log, header)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        if (!c.kept) {
            // With the old content gone, the banner has to stand on the very first line; the 80
            // bytes leave room for the prefix before it.
            EXPECT_NE(log.substr(0, 80).find("========登录器启动========="), std::string::npos) << log.substr(0, 200);
        }
    }
}

// A killed run's partial download goes at the next start; every file of another naming stays.
TEST(LauncherStartup, PartialDownloadOfAnEndedRunIsRemovedAtStart) {
    LauncherSandbox sandbox;
    const fs::path client = sandbox.MakeClientFolder("client");
    const fs::path launcher = sandbox.MakeLauncher(client);
    // Supplies a process id that belonged to a real process and is free again, for use in the name
    // of the partial file. The child leaves through _exit so that it does not run the exit
    // handlers of the test program or flush its copied output buffers.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    // Until it is waited for, the ended child stays a zombie whose id still counts as in use, and
    // the partial file could pass for that of a running launcher.
    waitpid(ended, nullptr, 0);
    const std::string partial = "Vudazezore.exe.dl" + std::to_string(ended) + "-3";
    WriteFile(client / "DownloadTemp" / partial, std::string(1 << 20, 'p'));
    // Lies in the same folder but does not follow the naming, so it catches a clean-up that
    // empties DownloadTemp wholesale.
    WriteFile(client / "DownloadTemp" / "notes.txt", "kept");
    const auto run = RunToEnd(launcher, {}, sandbox.Env(), client);
    EXPECT_EQ(run.end.exitCode, 0) << run.output;
    EXPECT_FALSE(fs::exists(client / "DownloadTemp" / partial)) << run.output;
    EXPECT_EQ(ReadFile(client / "DownloadTemp" / "notes.txt"), "kept");
    EXPECT_NE(LogOf(client).find("删除上次未完成的下载文件: " + partial), std::string::npos);
}

TEST(LauncherStartup, MiniClientPackageIsUnpackedIntoTheClientFolderAndDeleted) {
    LauncherSandbox sandbox;
    const fs::path client = sandbox.MakeClientFolder("client");
    const fs::path launcher = sandbox.MakeLauncher(client);
    // The source lies beside the client folder, not in it, so Bin/VKR.exe can only reach the
    // client by being unpacked from the package.
    const fs::path content = client.parent_path() / "package content";
    fs::create_directories(content / "Bin");
    WriteFile(content / "Bin" / "VKR.exe", "the game");
    std::string error;
    ASSERT_TRUE(PackFolder(content, {}, PackOptions{}, client / "ValdorMiniClient.pz", error)) << error;
    const auto run = RunToEnd(launcher, {}, sandbox.Env(), client);
    EXPECT_EQ(run.end.exitCode, 0);
    EXPECT_NE(run.output.find("微端解压成功: "), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(client / "Bin" / "VKR.exe"), "the game");
    EXPECT_FALSE(fs::exists(client / "ValdorMiniClient.pz"));
}

TEST(LauncherStartup, MiniClientPackageIsTriedTwiceInAChainOfStartsAndThenDeleted) {
    struct Case {
        const char* attempt; // InstallMiniClient as an earlier start left it; empty: not set
        bool packageKept;
        std::vector<std::string> shown;
        bool installerRuns;
    };
    // Each row plays one start of the chain by presetting the counter. Unset counts as attempt 1,
    // and "2" is tried again; both fail on the bytes below, which are no package, and keep the
    // file. At "3" the launcher skips unpacking, deletes the package and runs the installer.
    const Case cases[] = {
        {"", true, {"尝试安装目录下的微端安装包: [1]", "微端解压失败: ", "错误:不是补丁包文件", "先更新自身！"}, false},
        {"2", true, {"尝试安装目录下的微端安装包: [2]", "微端解压失败: "}, false},
        {"3", false, {"尝试安装目录下的微端安装包: [3]", "解包并失败重复次数过多！跳过！"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempt);
        // A fresh sandbox for each row keeps the rows independent: the attempt number comes from
        // the environment alone, not from what an earlier run left on disk.
        LauncherSandbox sandbox;
        const fs::path client = sandbox.MakeClientFolder("client");
        const fs::path launcher = sandbox.MakeLauncher(client);
        WriteFile(client / "ValdorMiniClient.pz", "package bytes");
        std::vector<std::string> env;
        // Setting the variable to an empty value would be a different case from leaving it out, so
        // the empty string adds no entry.
        if (*c.attempt != '\0')
            env.push_back(std::string("InstallMiniClient=") + c.attempt);
        const auto run = RunToEnd(launcher, {}, sandbox.Env(env), client);
        EXPECT_EQ(run.end.exitCode, 0);
        EXPECT_EQ(fs::exists(client / "ValdorMiniClient.pz"), c.packageKept);
        for (const std::string& text : c.shown)
            EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
        EXPECT_EQ(run.output.find("QZKorvel Install") != std::string::npos, c.installerRuns) << run.output;
        // A failed or skipped package does not stop the start-up: the normal run follows in all
        // three rows.
        EXPECT_NE(run.output.find(kNormalRun), std::string::npos);
    }
}

TEST(LauncherStartup, SettingsThatDoNotLoadEndWithTheMessageAndExitCodeMinusOne) {
    LauncherSandbox sandbox;
    const fs::path client = sandbox.MakeClientFolder("client");
    // Well-formed XML without any settings, so it is the loading of the settings that fails, not
    // the parsing.
    const fs::path launcher = sandbox.MakeLauncher(client, {}, "<?xml version=\"1.0\" ?>\n<root>no settings</root>\n");
    const auto run = RunToEnd(launcher, {}, sandbox.Env(), client);
    // The parent sees only the low eight bits of an exit code, so -1 arrives as 255.
    EXPECT_EQ(run.end.exitCode, 255);
    EXPECT_NE(run.output.find("加载更新配置失败!"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kNormalRun), std::string::npos);
    // The settings fail before the log file is opened, so not even its folder is made. The message
    // is seen on the output, which LAUNCHER_DEBUG=1 provides for.
    EXPECT_FALSE(fs::exists(client / "Log"));
}

} // namespace
