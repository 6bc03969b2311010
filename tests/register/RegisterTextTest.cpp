/*
 * Tests the text helpers behind a registration: splitting lists, reading a parameter from a page
 * address, and URL-encoding form values as GB18030. Each test runs a table of inputs with their
 * exact results.
 */
#include "register/RegisterText.h"

#include "core/text/TextConv.h"

#include <gtest/gtest.h>

TEST(SplitString, DropsEmptyPiecesButTheLast) {
    struct Case {
        std::string text, delimiter;
        std::vector<std::string> pieces;
    };
    // Delimiters are matched from the left, so "a:::b" split at "::" leaves the third colon in
    // ":b".
    const Case cases[] = {
        {"a&&b&", "&", {"a", "b", ""}},
        {"", "&", {""}},
        {"abc", ";", {"abc"}},
        {"&a", "&", {"a"}},
        {"x::y::", "::", {"x", "y", ""}},
        {"a:::b", "::", {"a", ":b"}},
    };
    for (const auto& c : cases) {
        // Starts with an old entry to prove that SplitString replaces the contents instead of
        // adding to them.
        std::vector<std::string> out{"left over"};
        EXPECT_EQ(SplitString(out, c.text, c.delimiter), static_cast<int>(c.pieces.size())) << c.text;
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

TEST(GetParamValue, FindsTheFirstMatchingPairOfTheFirstAddressThatHasOne) {
    struct Case {
        std::string text, key, value;
    };
    // The key includes its '=' and must start the pair, in the same case: neither "xgid=5" nor
    // "GID=5" matches "gid=".
    const Case cases[] = {
        {"http://reg.example/page?gid=12&subpackageid=3", "gid=", "12"},
        {"http://reg.example/page?gid=12&subpackageid=3", "subpackageid=", "3"},
        // Nothing before the '?': the empty piece is dropped and no query part remains.
        {"?gid=12", "gid=", ""},
        // A pair that is only the key has no value and does not match.
        {"page?gid=&gid=7", "gid=", "7"},
        {"page?gid=", "gid=", ""},
        {"page?xgid=5&gid=6", "gid=", "6"},
        {"page?GID=5", "gid=", ""},
        {"page?a=1;other?gid=9", "gid=", "9"},
        {"page?gid=1;other?gid=9", "gid=", "1"},
        // Only the text up to the next '?' is searched.
        {"page?a=1?gid=9", "gid=", ""},
        {"page", "gid=", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetParamValue(c.text, c.key), c.value) << c.text << " " << c.key;
    }
}

TEST(UrlEncodeGb18030, KeepsLettersAndDigitsOnly) {
    struct Case {
        std::wstring text;
        std::string encoded;
    };
    // Escapes work on GB18030 bytes, not characters, so two Chinese characters give four escapes.
    const Case cases[] = {
        {L"a b-1", "a+b%2D1"},     {L"Az09", "Az09"},         {L"-_.~", "%2D%5F%2E%7E"},
        {L"x@y.cn", "x%40y%2Ecn"}, {L"张三", "%D5%C5%C8%FD"}, {L"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncodeGb18030(c.text), c.encoded) << WideToUtf8(c.text);
    }
}
