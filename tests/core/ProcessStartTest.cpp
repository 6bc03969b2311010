#include "core/ProcessStart.h"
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
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto out = dir / "out.txt";
    setenv("OUT", out.c_str(), 1);
    setenv("InstanceIdx", "4", 1);

    ASSERT_TRUE(RunProcessAndWait(script.wstring(), L"one \"two words\" $HOME", false, 10000));
    unsetenv("OUT");
    unsetenv("InstanceIdx");
    EXPECT_EQ(testsupport::ReadFile(out), dir.path().string() + "\n[one]\n[two words]\n[$HOME]\n4\n");
}

TEST(RunProcessAndWaitTest, MissingProgramIsNotStarted) {
    testsupport::TempDir dir;
    EXPECT_FALSE(RunProcessAndWait((dir / "missing").wstring(), L"", true, 0));
    EXPECT_FALSE(RunProcessAndWait(L"", L"", true, 0));
}

} // namespace
