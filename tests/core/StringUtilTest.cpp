/*
 * Exercises the string helpers for replacing, trimming, splitting, upper-casing and reading
 * integers, in narrow and wide forms. The replace helpers edit the string they are given and also
 * return the result, so successive calls on one variable build on each other. The splitters write
 * through output pointers or refill a list. The tests are independent; most run a table of inputs
 * with the expected results.
 */
#include "core/text/StringUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(StringUtil, ReplaceRepeatRescansOnePassDoesNot) {
    std::string a = "a////b", b = "a////b", c = "///";
    // A single pass turns each of the two pairs in "a////b" into one slash and stops at "a//b";
    // the repeating form searches its own output again until no pair is left. "///" needs that
    // too: "//" after the first pass, "/" after the second.
    EXPECT_EQ(StrReplaceAllRepeat(a, "//", "/"), "a/b");
    EXPECT_EQ(StrReplaceAll(b, "//", "/"), "a//b");
    EXPECT_EQ(StrReplaceAllRepeat(c, "//", "/"), "/");
    // A replacement that contains the search text ends in one pass.
    std::string d = "aa";
    EXPECT_EQ(StrReplaceAll(d, "a", "aa"), "aaaa");
    std::wstring w = L"x\r\ny\rz";
    // The return value can be dropped because w itself changes. The pair has to go first:
    // replacing a lone \r before it would turn "\r\n" into two line ends.
    WStrReplaceAllRepeat(w, L"\r\n", L"\n");
    EXPECT_EQ(WStrReplaceAllRepeat(w, L"\r", L"\n"), L"x\ny\nz");
    std::string e = "abc";
    // An empty search text leaves the string alone in both forms; without that rule the repeating
    // form would always find another match.
    EXPECT_EQ(StrReplaceAll(e, "", "x"), "abc");
    EXPECT_EQ(StrReplaceAllRepeat(e, "", "x"), "abc");
}

TEST(StringUtil, Trims) {
    struct Case {
        std::string text, set, left, right, both;
    };
    const Case cases[] = {
        {"  \t ", " \t", "", "", ""},
        {" a b ", " ", "a b ", " a b", "a b"},
        {"abc", "", "abc", "abc", "abc"},
        {"", " ", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string l = c.text, r = c.text, b = c.text;
        EXPECT_EQ(StrTrimLeft(l, c.set), c.left);
        EXPECT_EQ(StrTrimRight(r, c.set), c.right);
        EXPECT_EQ(StrTrim(b, c.set), c.both);
    }
    std::wstring w = L"\t中文 ";
    EXPECT_EQ(WStrTrim(w, L" \t"), L"中文");
}

TEST(StringUtil, SplitAtOneSeparator) {
    std::string before, after;
    SplitAtColon("key", &before, &after);
    EXPECT_EQ(before, "key");
    EXPECT_EQ(after, "");
    // The first colon splits, so later colons stay in the second part; the ampersand splitter
    // below takes the last one instead.
    SplitAtColon("k:v:w", &before, &after);
    EXPECT_EQ(before, "k");
    EXPECT_EQ(after, "v:w");
    SplitAtLastAmpersand("a&b&c", &before, &after);
    EXPECT_EQ(before, "a&b");
    EXPECT_EQ(after, "c");
    SplitAtLastAmpersand("x&y", nullptr, &after); // an absent output is not written
    EXPECT_EQ(after, "y");
    std::wstring wb, wa;
    WStrSplitAtLast(L"C:/dir/file.txt", L'/', &wb, &wa);
    EXPECT_EQ(wb, L"C:/dir");
    EXPECT_EQ(wa, L"file.txt");
    WStrSplitAtSpace(L"cmd arg more", &wb, &wa);
    EXPECT_EQ(wb, L"cmd");
    EXPECT_EQ(wa, L"arg more");
}

TEST(StringUtil, SplitIntoList) {
    struct Case {
        std::string text;
        bool removeBlanks;
        std::vector<std::string> pieces;
    };
    // A separator closes a piece but opens none at the end: "a;b;" gives two pieces, ";" one empty
    // piece and "" none. With removeBlanks the pieces are trimmed, and a text of blanks alone
    // gives no piece.
    const Case cases[] = {
        {"a;;b", false, {"a", "", "b"}}, {"a;b;", false, {"a", "b"}},        {";", false, {""}}, {"", false, {}},
        {" a ; b ", true, {"a", "b"}},   {" a ; b ", false, {" a ", " b "}}, {"   ", true, {}},
    };
    for (const Case& c : cases) {
        // The old entry shows that the list is emptied before it is filled.
        std::vector<std::string> out{"stale"};
        EXPECT_EQ(StrSplit(out, ';', c.removeBlanks, c.text), static_cast<int>(c.pieces.size())) << c.text;
        EXPECT_EQ(out, c.pieces) << c.text;
    }
    std::vector<std::wstring> wout;
    EXPECT_EQ(WStrSplit(wout, L',', false, L"1,2"), 2);
    EXPECT_EQ(wout, (std::vector<std::wstring>{L"1", L"2"}));
}

TEST(StringUtil, UpperAndIntegers) {
    // The two bytes from 128 up are one GB18030 character and must come through unchanged.
    std::string text = "abc\xD6\xD0xyz";
    EXPECT_EQ(StrToUpper(text), "ABC\xD6\xD0XYZ");
    struct Case {
        const char* text;
        int value;
    };
    // An 'x' in the text goes with base 16, so "0x1A" is 26 and "ff x" is 255. Without one the
    // text is decimal: "1a" stops at 1 and "FF" has no digit to read, which gives 0.
    const Case cases[] = {{"0x1A", 26}, {"1a", 1},  {"42abc", 42}, {"abc", 0}, {"FF", 0},
                          {" 12", 12},  {"-7", -7}, {"ff x", 255}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

} // namespace
