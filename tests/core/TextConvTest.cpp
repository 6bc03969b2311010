/*
 * Checks conversion between code pages and wide strings, through the general ToWide and ToNarrow
 * and the named shortcuts for UTF-8 and GB18030. The cases cover empty input, embedded NUL bytes,
 * malformed sequences, unknown code pages and long texts. Where possible a text is converted there
 * and back.
 */
#include "core/text/TextConv.h"

#include <gtest/gtest.h>

namespace {

// "中文" in GB18030, and U+20BB7 (𠮷), which GB18030 encodes in four bytes.
const std::string kChineseGb = "\xD6\xD0\xCE\xC4";
const std::string kFourByteGb = "\x95\x34\xB2\x35";

TEST(TextConv, EmptyInputGivesEmptyOutput) {
    EXPECT_TRUE(ToWide(CP_GB18030, "", 0).empty());
    EXPECT_TRUE(ToNarrow(CP_UTF8, L"", 0).empty());
    EXPECT_TRUE(Utf8ToGb18030("").empty());
    EXPECT_TRUE(Gb18030ToUtf8("").empty());
}

TEST(TextConv, Gb18030RoundTripsChineseAndFourByteSequences) {
    EXPECT_EQ(Gb18030ToWide(kChineseGb), L"中文");
    EXPECT_EQ(WideToGb18030(L"中文"), kChineseGb);
    const std::wstring four = Gb18030ToWide(kFourByteGb);
    // One element for a character beyond U+FFFF means that wide characters have 32 bits here; with
    // 16 bits it would take a surrogate pair.
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(four[0]), 0x20BB7u);
    EXPECT_EQ(WideToGb18030(four), kFourByteGb);
}

TEST(TextConv, Utf8AndGb18030ConvertBothWays) {
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc";
    const std::string gb = Utf8ToGb18030(utf8);
    EXPECT_EQ(gb, kChineseGb + " abc");
    EXPECT_EQ(Gb18030ToUtf8(gb), utf8);
}

TEST(TextConv, NulBytesAreConvertedLikeAnyCharacter) {
    // The array has no closing NUL, so the conversion has to go by the length it is given.
    const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
    const std::wstring wide = ToWide(CP_UTF8, bytes, 5);
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(wide[2], L'\0');
    EXPECT_EQ(ToNarrow(CP_GB18030, wide), std::string(bytes, 5));
}

TEST(TextConv, MalformedInputBecomesReplacementCharacters) {
    // Each invalid byte gives one U+FFFD. The literal is split because "\xFEb" would be read as a
    // single escape.
    const std::wstring wide = Utf8ToWide("a\xFF\xFE"
                                         "b");
    EXPECT_EQ(wide, std::wstring(L"a\uFFFD\uFFFDb"));
    // A cut-short sequence at the end is replaced as well.
    EXPECT_EQ(Utf8ToWide("x\xE4\xB8"), std::wstring(L"x\uFFFD\uFFFD"));
}

TEST(TextConv, CodePage437AndUnknownCodePages) {
    EXPECT_EQ(ToWide(CP_OEM437, "\x81", 1), L"ü");
    // A code page that is not supported gives an empty string.
    EXPECT_TRUE(ToWide(1234, "abc", 3).empty());
}

} // namespace

namespace {

TEST(TextConv, TextsLargerThanTheConversionWindowRoundTrip) {
    // Several times the converter's working window, with multi-byte characters straddling its edges.
    std::wstring text;
    for (int i = 0; i < 60000; ++i)
        text += (i % 3 == 0) ? L'中' : static_cast<wchar_t>(L'a' + i % 26);
    const std::string gb = WideToGb18030(text);
    // Every third character takes two bytes in GB18030 and the others one: 20000 * 2 + 40000 =
    // 80000 bytes.
    EXPECT_EQ(gb.size(), 20000u * 2 + 40000u);
    EXPECT_EQ(Gb18030ToWide(gb), text);
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

} // namespace
