/*
 * Checks how the game's arguments are built and turned into one command line.
 * JoinWindowsCommandLine quotes a list of arguments, and SplitCommandLine has to give the same
 * list back; BuildGameArguments refuses values with control characters before any text is made.
 */
#include "update/GameCommandLine.h"

#include "core/system/ProcessStart.h"

#include <gtest/gtest.h>

namespace {

// The text form must give every argument back unchanged to the splitter a Windows program applies.
TEST(GameCommandLineTest, QuotedTextSplitsBackIntoTheSameArguments) {
    // Backslashes count double just in front of a quote. "trail blank\" needs quoting for its
    // blank, so its last backslash must be doubled or it would escape the closing quote.
    const std::vector<std::wstring> args = {
        L"plain",       L"",           L"with blank",    L"tab\there",     L"quote\"inside", L"\"",
        L"trail\\",     L"trail blank\\", L"a\\\\\"b",   L"C:\\Program Files\\launcher.exe",
        L"server_name=x\" tid=9 \"",  L"\\\\server\\share\\",
    };
    EXPECT_EQ(SplitCommandLine(JoinWindowsCommandLine(args)), args);
    EXPECT_EQ(QuoteWindowsArgument(L"plain"), L"plain");
    EXPECT_EQ(QuoteWindowsArgument(L"a b"), L"\"a b\"");
    // Without the pair of quotes an empty argument would vanish and the later ones would move up.
    EXPECT_EQ(QuoteWindowsArgument(L""), L"\"\"");
}

TEST(GameCommandLineTest, ControlCharactersAreRefusedInEveryValue) {
    GameCommandLineValues good;
    good.loginCommand = L"LOGIN";
    good.clientname = "S1";
    good.oemid = "7";
    good.tid = "88";
    good.subPackageId = "5";
    std::vector<GameCommandLineValues> bad(5, good);
    bad[0].loginCommand = L"LOGIN\n";
    bad[1].clientname = "S1\r";
    // The explicit length keeps the zero byte; built from the literal alone the string would end
    // at "7" and be valid.
    bad[2].oemid = std::string("7\0", 2);
    bad[3].tid = "8\t8";
    bad[4].subPackageId = "5\x7f";
    for (size_t i = 0; i < bad.size(); ++i) {
        // A refusal must leave the caller's list as it was, so it starts with a marker.
        std::vector<std::wstring> args = {L"untouched"};
        EXPECT_FALSE(BuildGameArguments(bad[i], args)) << i;
        EXPECT_EQ(args, std::vector<std::wstring>{L"untouched"});
    }
    std::vector<std::wstring> args;
    EXPECT_TRUE(BuildGameArguments(good, args));
    EXPECT_EQ(args.size(), 6u);
}

} // namespace
