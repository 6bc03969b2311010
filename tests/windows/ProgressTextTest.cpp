/*
 * Checks the text helpers behind the progress display: byte sizes and percentages, web addresses
 * cut to their path, and file paths shortened to a pixel width. Expected strings are compared in
 * full, so rounding, spacing and unit letters are part of the contract. The shortening takes its
 * text measurement as a callback, so the widths here need no font.
 */
#include "windows/ProgressText.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressText, ByteSizesAndPercentLines) {
    struct Case {
        int64_t pos;
        int64_t range;
        bool sizes;
        const wchar_t* file;
    };
    // A unit is left only above 1024 of it, and two decimals are kept: 3000 / 1024 = 2.93K. With
    // no total and nothing received, even the sizes form falls back to 0%.
    const Case cases[] = {
        {1024, 0, true, L"1024B"},                                   // exactly 1 KiB stays in bytes
        {1048576, 0, true, L"1024.00K"},                             // exactly 1 MiB stays in KiB
        {5242880, 10485760, true, L"5.00M / 10.00M  50%"},
        {5242880, 10485760, false, L"50%"},
        {3000, 0, true, L"2.93K"},                                   // unknown total: the received size alone
        {3000, 0, false, L"0%"},
        {0, 0, true, L"0%"},
        {2684354560, 5368709120, true, L"2.50G / 5.00G  50%"},       // a 5 GiB file: 64-bit all the way
        {5368709120, 5368709120, true, L"5.00G / 5.00G  100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(FilePercentText(c.pos, c.range, c.sizes), c.file);
    }
    EXPECT_EQ(FormatByteSize(0), L"0B");
    EXPECT_EQ(FormatByteSize(1023), L"1023B");
    EXPECT_EQ(AllFilesPercentText(5, 5), L"100%");
    EXPECT_EQ(AllFilesPercentText(3, 0), L"0%");
    EXPECT_EQ(AllFilesPercentText(1, 3), L"33%");
}

TEST(ProgressText, WebAddressesKeepOnlyTheirPath) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"正在下载 http://cdn.example.com/client/a.pak", L"/client/a.pak"},
        {L"https://cdn.example.com/x/y", L"/x/y"},
        {L"http://host-without-path", L"http://host-without-path"},
        {L"C:\\Games\\a.pak", L"C:\\Games\\a.pak"},
        {L"http://a", L"http://a"}, // eight characters: left alone
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(StripUrlHost(text), shown) << text;
}

TEST(ProgressText, PathsAreShortenedInTheMiddle) {
    // Every character 7 pixels wide.
    const auto measure = [](const std::wstring& text) { return static_cast<int>(text.size()) * 7; };
    const std::wstring path = L"Resource3D\\Textures\\Characters\\hero_body.dds";
    EXPECT_EQ(CompactPathMiddle(path, 1000, measure), path);
    // Thirty characters fit: 13 from the start, 3 dots and the 14 of the name with its backslash.
    const std::wstring shortened = CompactPathMiddle(path, 30 * 7, measure);
    EXPECT_EQ(shortened, L"Resource3D\\Te...\\hero_body.dds");
    EXPECT_LE(measure(shortened), 30 * 7);
    // A name that alone is too wide keeps its beginning.
    EXPECT_EQ(CompactPathMiddle(path, 8 * 7, measure), L"\\hero...");
    // The dots stay even when no width is left, so the result can be wider than asked.
    EXPECT_EQ(CompactPathMiddle(L"x", 0, measure), L"...");
}

} // namespace
