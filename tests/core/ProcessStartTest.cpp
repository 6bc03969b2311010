/*
 * Checks how a command line is split into arguments, how a child process is run to its end, and
 * how an elevated start reports its outcome. The split follows the Windows rules although the
 * child here is a shell script. For the elevated start the tool is replaced by a function
 * returning a chosen result, and the player's notice by one that collects the texts. The log goes
 * to a temporary file, so that its contents can be searched afterwards.
 */
#include "core/system/ProcessStart.h"
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/text/Logger.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(SplitCommandLineTest, FollowsWindowsArgumentRules) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> expected;
    };
    // Backslashes matter just before a quote, where each pair gives one. Three and a quote give
    // one backslash and a literal quote; two and a quote give one backslash and open a quoted
    // part, so the blank in "b c" stays. In c\\d no quote follows, so both stay. A doubled quote
    // inside quotes is one literal quote, and an unclosed quote runs to the end.
    const Case cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"a b\tc", {L"a", L"b", L"c"}},
        {LR"(login server_name=S1 Korvel="/games/my client/Vudazezore.exe" tid=)",
         {L"login", L"server_name=S1", L"Korvel=/games/my client/Vudazezore.exe", L"tid="}},
        {LR"("a ""b"" c")", {L"a \"b\" c"}},
        {LR"(a\\\"b c\\d)", {L"a\\\"b", L"c\\\\d"}},
        {LR"(a\\"b c")", {L"a\\b c"}},
        {LR"("unterminated quote)", {L"unterminated quote"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.expected) << std::wstring(c.text);
}

// The child writes its working folder, its arguments and an environment value into a file of the test.
TEST(RunProcessAndWaitTest, ChildGetsFolderArgumentsAndEnvironment) {
    testsupport::TempDir dir;
    const auto script = dir / "child.sh";
    testsupport::WriteFile(script,
                           "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo \"$InstanceIdx\"; } > "
                           "\"$OUT\"\n");
    // The script is started as a program, so it needs the execute permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto out = dir / "out.txt";
    // The output path goes through the environment because the arguments are what is being
    // checked. The child inherits both variables from the test process.
    testsupport::ScopedEnv outVariable("OUT", out.string());
    testsupport::ScopedEnv index("InstanceIdx", "4");

    ASSERT_TRUE(RunProcessAndWait(script.wstring(), L"one \"two words\" $HOME", false, 60000));
    // The file is read without a wait, so the child must have finished when the call returns. The
    // first line shows that it runs in the program's own folder, and $HOME arrives as typed
    // because no shell expands it.
    EXPECT_EQ(testsupport::ReadFile(out), dir.path().string() + "\n[one]\n[two words]\n[$HOME]\n4\n");
}

TEST(RunProcessAndWaitTest, MissingProgramIsNotStarted) {
    testsupport::TempDir dir;
    EXPECT_FALSE(RunProcessAndWait((dir / "missing").wstring(), L"", true, 0));
    EXPECT_FALSE(RunProcessAndWait(L"", L"", true, 0));
}

// The elevated start with its tool and the player's notice replaced; the log goes to a file of the test.
class RunElevatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The text table is shared by the whole process, so it is loaded just once, by the first
        // test that finds it empty.
        if (GetTextTable().empty())
            LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
        std::filesystem::create_directories(dir / "game");
        // Empty files are enough, as the check before a start asks for their presence.
        testsupport::WriteFile(dir / "game" / "RERE.ini", "");
        testsupport::WriteFile(dir / "game" / "GameGuard.des", "");
        SetLogFilePath((dir / "log.txt").wstring());
        // The function captures this fixture, so TearDown must put the previous notice back before
        // the fixture is gone.
        m_previousNotice = SetStartNotice([this](const std::wstring& text) { notices.push_back(text); });
    }
    void TearDown() override {
        SetStartNotice(m_previousNotice);
        // A null starter brings back the default one, which the last test relies on.
        SetElevationStarter(nullptr);
        SetLogFilePath({});
    }

    testsupport::TempDir dir;
    std::vector<std::wstring> notices;
    StartNotice m_previousNotice;
};

TEST_F(RunElevatedTest, ResultsAndNoticesOfEachOutcome) {
    struct Case {
        const char* what;
        bool gameFiles;
        ElevationResult result;
        bool started;
        std::vector<std::wstring> notices;
    };
    // The case with missing files has to stay last: the file it removes is not created again
    // within the loop. A plain failure gives no notice, while refusal and a missing program each
    // have their own.
    const Case cases[] = {
        {"started", true, ElevationResult::Started, true, {}},
        {"refused", true, ElevationResult::Cancelled, false, {L"提升权限被用户拒绝,请用管理员权限运行本程序"}},
        {"missing program", true, ElevationResult::FileNotFound, false, {L"所要执行的文件没有找到"}},
        {"other failure", true, ElevationResult::Failed, false, {}},
        {"game files missing", false, ElevationResult::Started, false, {L"游戏文件缺失，请尝试资源修复后重新进入游戏"}},
    };
    for (const Case& c : cases) {
        notices.clear();
        if (!c.gameFiles)
            std::filesystem::remove(dir / "game" / "GameGuard.des");
        std::vector<std::wstring> calls;
        // Captures calls and the case by reference, so it is valid just for this round; the next
        // round or TearDown replaces it.
        SetElevationStarter([&](const std::wstring& exe, const std::wstring& params) {
            calls.push_back(exe + L"|" + params);
            return c.result;
        });
        const std::wstring exe = (dir / "game" / "gametest").wstring();
        EXPECT_EQ(RunElevated(exe, L"LOGIN-TOKEN-123 server_name=s1"), c.started) << c.what;
        EXPECT_EQ(notices, c.notices) << c.what;
        // With game files missing the starter is not called at all, so its Started result never
        // counts.
        EXPECT_EQ(calls.size(), c.gameFiles ? 1u : 0u) << c.what;
        if (!calls.empty()) {
            EXPECT_EQ(calls[0], exe + L"|LOGIN-TOKEN-123 server_name=s1") << c.what;
        }
    }
    // The game's command line starts with the login command: the log never holds it in clear.
    FlushLog();
    const std::string log = testsupport::ReadFile(dir / "log.txt");
    // Proves that the parameter line was logged; otherwise the missing token below would show
    // nothing.
    EXPECT_NE(log.find("Param:"), std::string::npos);
    EXPECT_EQ(log.find("LOGIN-TOKEN-123"), std::string::npos);
}

TEST_F(RunElevatedTest, DefaultStarterReportsAMissingProgram) {
    testsupport::WriteFile(dir / "game" / "GameGuard.des", "");
    // No starter is set, so the default one runs. The game files are present, so the notice must
    // come from the missing program itself.
    EXPECT_FALSE(RunElevated((dir / "game" / "missing").wstring(), L""));
    EXPECT_EQ(notices, std::vector<std::wstring>{L"所要执行的文件没有找到"});
}

} // namespace
