/*
 * Checks conversion between wide text and UTF-8 bytes, including malformed input.
 */
#include "platform/os/SystemText.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemText, RoundTripAndMalformedInput) {
    const std::wstring text = L"a/登录器/\U0001F600";
    EXPECT_EQ(platform::SystemToWide(platform::WideToSystem(text)), text);
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    // Each bad byte here yields one U+FFFD, so the three-byte surrogate gives three. The last
    // literal is split because \xFFb would be read as one escape.
    const Case cases[] = {
        {"\xC3", L"\uFFFD"},                     // cut sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},           // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"a\xFF"
         "b",
         L"a\uFFFDb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SystemToWide(c.bytes), c.expected);
}

} // namespace
