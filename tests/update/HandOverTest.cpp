/*
 * Covers the hand-over between two copies of the launcher: reading the switches, cleaning up or
 * resuming afterwards, and deciding whether a downloaded copy may be started. A small shell script
 * takes the place of the download and writes down its arguments, so the tests see the command line
 * that really reached the new process. The environment counts exit requests, which lets the test
 * process live on after a hand-over. Several refusals return the same value, and the tests tell
 * them apart by the lines in the log.
 */
#include "EngineTestFixture.h"

#include "support/OperatorSite.h"
#include "support/WaitUntil.h"
#include "update/SelfUpdateHandOver.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace updatetest {
namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(HandOverCommand, SwitchesAreReadWithTheirSeparateArguments) {
    std::wstring resume = ResumeSwitchText();
    std::wstring replace = ReplaceSwitchText();
    // The upper-case form is used in the table below to show that the switch is recognised
    // whatever its case.
    for (wchar_t& c : replace)
        c = static_cast<wchar_t>(std::towupper(c));
    // Two rows mark the limits of the parser. Cleanup with "x" as process id is still accepted and
    // gives id 0, while a replace switch without a path is no command at all. Blanks in a path
    // survive because each argument is already separate.
    struct Case {
        std::vector<std::wstring> args;
        HandOverMode mode;
        unsigned pid;
        std::wstring path;
    } cases[] = {
        {{resume}, HandOverMode::Resume, 0, L""},
        {{replace, L"4242", L"/games/my client/Vudazezore.exe"},
         HandOverMode::Replace,
         4242,
         L"/games/my client/Vudazezore.exe"},
        {{CleanupSwitchText(), L"x", L"/tmp/a b"}, HandOverMode::Cleanup, 0, L"/tmp/a b"},
        {{ReplaceSwitchText(), L"4242"}, HandOverMode::None, 0, L""},
        {{L"--other"}, HandOverMode::None, 0, L""},
        {{}, HandOverMode::None, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : WideToUtf8(c.args[0]));
        const HandOverCommand command = ParseHandOverCommand(c.args);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.processId, c.pid);
        EXPECT_EQ(command.path, c.path);
    }
}

TEST(HandOverCommand, CleanupWaitsForTheProcessAndDeletesTheFile) {
    EngineEnvironment env;
    const auto copy = env.dir / "DownloadTemp" / "Vudazezore.exe";
    std::filesystem::create_directories(copy.parent_path());
    WriteFile(copy, "temporary launcher");
    // The process handed over has ended (its exit status not yet collected): the wait returns at once.
    const pid_t ended = fork();
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes output buffers copied from the parent.
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    EXPECT_TRUE(DeleteTempLauncher(static_cast<unsigned>(ended), copy.wstring()));
    EXPECT_FALSE(std::filesystem::exists(copy));
    // A file that is already gone counts as deleted.
    EXPECT_TRUE(DeleteTempLauncher(static_cast<unsigned>(ended), copy.wstring()));
    // Both calls report success, the second one for a file that no longer exists, hence two lines.
    EXPECT_EQ(env.LogCount(L"登录器从临时位置删除成功!"), 2u);
    // Collected only now because an ended process keeps its id until its parent waits for it. Both
    // calls above therefore refer to this child and not to a newer process with the same number.
    waitpid(ended, nullptr, 0);
}

TEST(HandOverCommand, ResumeSkipsTheLauncherCheckAndRemovesTheHandedOverCopy) {
    EngineEnvironment env;
    const auto copy = env.Client("DownloadTemp/Vudazezore.exe");
    std::filesystem::create_directories(copy.parent_path());
    WriteFile(copy, "copy that handed over");
    // Resume carries neither a process id nor a path. The copy to delete is found from the
    // launcher's file name, inside DownloadTemp.
    const HandOverOutcome outcome = RunHandOverCommand({HandOverMode::Resume, 0, L""}, L"Vudazezore.exe");
    EXPECT_TRUE(outcome.resumed);
    EXPECT_FALSE(outcome.exitProgram);
    EXPECT_EQ(GetLauncherAppState().skipSelfUpdate.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// A stand-in for the downloaded launcher: it writes the arguments it was started with, one per line.
std::string ArgumentRecorder(const std::filesystem::path& out) {
    // The output goes to a ".part" file first and is then renamed, so a test waiting for the final
    // name never reads a half-written list. The path stands between single quotes in the script
    // and must not contain one itself.
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + ".part' && mv '" + out.string() + ".part' '" +
           out.string() + "'\n";
}

class LauncherCheck : public EngineTest {
protected:
    // Puts the engine in the state after a finished download without any transfer: the file is in
    // place and the published digest is set. The digest is passed separately from the bytes so
    // that a test can make them disagree.
    void Download(const std::string& bytes, const std::string& published) {
        const auto file = env.Client("DownloadTemp/Vudazezore.exe");
        WriteFile(file, bytes);
        // The hand-over runs this file as a program, so it needs the execute permission.
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        engine.LauncherInfo().md5 = published;
        engine.LauncherInfo().urls = MultiUrlCfg("http://127.0.0.1:1/a.exe");
    }
};

TEST_F(LauncherCheck, DownloadedLauncherRunsOnlyWithThePublishedDigest) {
    const auto args = env.dir / "args.txt";
    const std::string recorder = ArgumentRecorder(args);
    // Refused whatever the address: another digest, an empty one, and another digest with a changed address.
    SetAttachedTexts("", testsupport::FullServerList().Launcher("1", "", "http://old/l.exe", "").Text());
    // The empty digest is a case of its own: it must count as a mismatch and not as permission to
    // skip the check.
    for (const std::string& published : {testsupport::Md5Text("other"), std::string()}) {
        Download(recorder, published);
        EXPECT_FALSE(engine.ReplaceLauncher(false));
    }
    EXPECT_EQ(env.LogCount(L"下载的登录器MD5不匹配!"), 2u);

    // The digest matches (published in lower case): the hand-over starts the copy and ends this process.
    std::string lower = testsupport::Md5Text(recorder);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Download(recorder, lower);
    // The blank in the file name is deliberate, as the last check looks for it inside a single
    // argument.
    GetLauncherAppState().launcherPath = env.clientFolder + L"/my launcher.exe";
    EXPECT_TRUE(engine.ReplaceLauncher(false));
    // The script and the exit request run independently of each other, so each is waited for
    // separately before its result is read.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(args); }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return env.exitCount.load() == 1; }));
    EXPECT_EQ(env.exitCode.load(), -1);
    EXPECT_EQ(env.mutexClosed.load(), 1);
    // Switch, process id and the old path as three arguments: the blank stays inside the path.
    EXPECT_EQ(ReadFile(args), WideToUtf8(ReplaceSwitchText()) + "\n" + std::to_string(getpid()) + "\n" +
                                  WideToUtf8(env.clientFolder) + "/my launcher.exe\n");
}

// In all four rows the digest alone decides whether the launcher is replaced. The address only
// selects the log line: changed with a good digest logs the forced replacement, changed with a bad
// one logs the refusal, and an unchanged address logs neither.
TEST(LauncherReplacement, ChangedAddressForcesTheReplacementOnlyOfACheckedFile) {
    struct Case {
        const char* name;
        bool addressChanged;
        bool digestMatches;
        bool replaced;
        bool forcedLine;
        bool refusedLine;
    } cases[] = {
        {"changed address, published digest", true, true, true, true, false},
        {"changed address, other digest", true, false, false, false, true},
        {"same address, published digest", false, true, true, false, false},
        {"same address, other digest", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh environment for each row starts the log and exit counters at zero, which the
        // exact counts below depend on.
        EngineEnvironment env;
        SetAttachedTexts("", testsupport::FullServerList().Launcher("1", "", "http://built-in/l.exe", "").Text());
        RecordingEngine engine;
        engine.PrepareDownloadTemp();
        const auto file = env.Client("DownloadTemp/Vudazezore.exe");
        const std::string launcher = ArgumentRecorder(env.dir / "args.txt");
        WriteFile(file, launcher);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        GetLauncherAppState().launcherPath = env.clientFolder + L"/Vudazezore.exe";
        engine.LauncherInfo().md5 = testsupport::Md5Text(c.digestMatches ? launcher : std::string("other"));
        engine.LauncherInfo().urls = MultiUrlCfg(c.addressChanged ? "http://new/l.exe" : "http://built-in/l.exe");

        EXPECT_EQ(engine.ReplaceLauncher(false), c.replaced);
        if (c.replaced) {
            // The exit request may arrive after ReplaceLauncher has returned, so it is awaited
            // before the exact count is compared.
            ASSERT_TRUE(testsupport::WaitUntil([&] { return env.exitCount.load() == 1; }));
        }
        EXPECT_EQ(env.exitCount.load(), c.replaced ? 1 : 0);
        EXPECT_EQ(env.LogCount(L"登录器更新地址改变，强制替换"), c.forcedLine ? 1u : 0u);
        EXPECT_EQ(env.LogCount(L"登录器更新地址改变，但下载的登录器MD5不匹配，不替换"), c.refusedLine ? 1u : 0u);
    }
}

TEST_F(LauncherCheck, WrongDigestTriesTheNextMirrorThenGoesOnWithoutUpdate) {
    testsupport::OperatorSite site;
    const std::string v2 = "launcher v2";
    engine.SetKind(UpdateKind::Client);
    engine.SetPhase(UpdatePhase::ListsAndLauncher);
    engine.LauncherInfo().ver = "2";
    engine.LauncherInfo().md5 = testsupport::Md5Text(v2);
    // One fault is given per mirror, so both addresses deliver bytes that do not match the
    // published digest.
    engine.LauncherInfo().urls = MultiUrlCfg(
        site.PublishLauncher(v2, {testsupport::MirrorFault::WrongBytes, testsupport::MirrorFault::WrongBytes}));
    engine.Downloads().Start();
    ASSERT_TRUE(engine.DownloadLauncher());
    // Both copies are wrong: the update goes on with the current launcher, and the list (missing here) follows.
    ASSERT_TRUE(Pump([&] { return env.LogCount(L"跳过更新自己,继续更新!") == 1; }));
    // Two mirrors mean two launcher stages, two mismatches and two requests, but only one change
    // to a backup address. After the second failure there is no address left to try.
    EXPECT_EQ(host.CountStage(UpdateStage::Launcher, true), 2u);
    EXPECT_EQ(env.LogCount(L"下载的登录器MD5不匹配!"), 2u);
    EXPECT_EQ(env.LogCount(L"使用备用地址更新登录器,继续更新!"), 1u);
    EXPECT_EQ(env.exitCount.load(), 0);
    EXPECT_EQ(site.RequestsFor("/launcher/Vudazezore.exe"), 2);
    // A copy that failed its check is not kept.
    EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp/Vudazezore.exe")));
}

} // namespace
} // namespace updatetest
