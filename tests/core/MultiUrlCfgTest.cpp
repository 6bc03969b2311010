/*
 * Checks the cursor of a semicolon-separated mirror list and the helpers that cut and resolve
 * URLs. The list tests call Next until the list reports exhaustion, and look at Current and
 * IsExhausted on the way. The URL tests compare literal inputs with results and need no network,
 * as the only host resolved is already a dotted address.
 */
#include "core/web/UrlResolve.h"

#include <gtest/gtest.h>

namespace {

// Hands out every URL the list gives until it reports exhaustion, the way callers walk a mirror list.
std::vector<std::string> Drain(MultiUrlCfg& list) {
    std::vector<std::string> urls;
    // The bound makes a list that wraps around fail the comparison instead of looping forever.
    for (int guard = 0; guard < 100; ++guard) {
        const std::string url = list.Next();
        // The URL is kept before exhaustion is asked for, because the list already reports
        // exhaustion once its last URL has been handed out.
        if (!url.empty())
            urls.push_back(url);
        if (url.empty() || list.IsExhausted())
            break;
    }
    return urls;
}

TEST(MultiUrlCfg, HandsOutEntriesInOrderSkippingBlanksWithoutWrapAround) {
    struct Case {
        std::string text;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"a; ;b;", {"a", "b"}},
        {"", {}},
        {";;;", {}},
        {" http://m1/f \r\n;\thttp://m2/f", {"http://m1/f", "http://m2/f"}},
        {"only", {"only"}},
    };
    for (const auto& c : cases) {
        MultiUrlCfg list(c.text);
        EXPECT_EQ(Drain(list), c.urls) << c.text;
        EXPECT_TRUE(list.IsExhausted()) << c.text;
        // One more call after the end must give nothing, where a wrapping list would start over
        // with its first URL.
        EXPECT_EQ(list.Next(), "") << "no wrap-around for " << c.text;
    }
}

TEST(MultiUrlCfg, ExhaustionAndCurrentFollowTheCursor) {
    MultiUrlCfg list("a; ;b;");
    EXPECT_FALSE(list.IsExhausted());
    // Before the first call of Next there is no current entry.
    EXPECT_EQ(list.Current(), "");
    EXPECT_EQ(list.Next(), "a");
    EXPECT_FALSE(list.IsExhausted());
    EXPECT_EQ(list.Current(), "a");
    EXPECT_EQ(list.Next(), "b");
    EXPECT_EQ(list.Current(), "b");
    // The ';' after "b" adds no further entry, so the list is exhausted as soon as "b" is out.
    EXPECT_TRUE(list.IsExhausted());

    MultiUrlCfg trailing("a; ");
    EXPECT_EQ(trailing.Next(), "a");
    EXPECT_EQ(trailing.Next(), "");
    // Next trims the pieces it hands out and skips blank ones, but Current gives the piece under
    // the cursor untrimmed.
    EXPECT_EQ(trailing.Current(), " ") << "the blank piece looked at last, as stored";
}

TEST(MultiUrlCfg, SetListAndResetStartFromTheFirstEntry) {
    MultiUrlCfg list("a;b");
    EXPECT_EQ(list.Next(), "a");
    // Replaced in the middle of a walk: the cursor must go back to the start, or "x" would be
    // skipped.
    list.SetList("x;y");
    EXPECT_EQ(list.Next(), "x");
    EXPECT_EQ(list.Next(), "y");
    list.Reset();
    EXPECT_EQ(list.Next(), "x");

    MultiUrlCfg copy = list;
    EXPECT_EQ(copy.Next(), "y") << "a copy keeps the cursor";
}

TEST(UrlResolve, HostOfUrlDropsSchemePathAndPort) {
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP://Host:8080/path", "Host"}, {"host/path", "host"},
        {"10.0.0.1:80", "10.0.0.1"},       {"https://secure.example:443/a/b", "secure.example"},
        {"HtTpS://Mixed/x", "Mixed"},      {"", ""},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(UrlHostOf(url), host) << url;
    // SplitUrl keeps the port that UrlHostOf drops. For a scheme it does not know it just cuts at
    // the first '/', which leaves "ftp:".
    EXPECT_EQ(SplitUrl("https://h:1/p"), "h:1");
    EXPECT_EQ(SplitUrl("ftp://h/p"), "ftp:") << "other schemes are not cut";
}

TEST(UrlResolve, ReferencesOnAPageResolveAgainstThePageAddress) {
    const std::string page = "http://mirror.test:8080/list/group/page.html?x=1";
    // The base is the folder of the page, /list/group/, without page name and query.
    // "../other/file" drops "group" from it and gives /list/other/file; a leading '/' keeps just
    // scheme, host and port.
    const std::pair<std::string, std::string> cases[] = {
        {"/ok/file", "http://mirror.test:8080/ok/file"},
        {"../other/file", "http://mirror.test:8080/list/other/file"},
        {"./file", "http://mirror.test:8080/list/group/file"},
        {"https://elsewhere.test/f", "https://elsewhere.test/f"}, // absolute: as it stands
        {"host.test/f", "host.test/f"},                           // no scheme, not relative: as it stands
        {"", ""},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(ResolveUrlReference(page, reference), expected) << reference;
}

TEST(UrlResolve, DottedAddressIsReturnedWithoutLookup) {
    UrlResolve url("http://10.0.0.1:80/file");
    EXPECT_EQ(url.Resolve(), "10.0.0.1");
    EXPECT_EQ(url.host, "10.0.0.1");
    // The address field stays empty for a dotted host; callers have to use the return value.
    EXPECT_EQ(url.address, "");
}

} // namespace
