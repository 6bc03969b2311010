/*
 * Covers the address helpers: the group taken from a server list URL, the tick parameter added to
 * a query, and the target read from a small redirect page. These take plain strings or a temporary
 * file, so no request is sent.
 */
#include "core/web/LauncherUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(LauncherUtil, ListGroupOfServerListAddresses) {
    // The folder in front of the oemserverlist part names the group, in lower case, and wins over
    // a grouplist file name: "/a/oemserverlist/grouplist_2.xml" gives "a". A grouplist file
    // elsewhere gives "group" but needs a folder before it. "." and ".." do not count as group
    // names.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"http://h/abc/oemserverlist.xml", "abc"},
        {"http://h/ABC/OemServerList.XML", "abc"},
        {"http://h/a/oemserverlist/grouplist_2.xml", "a"},
        {"http://h/dir/grouplist_1.xml", "group"},
        {"http://h/dir/list_1.xml", ""},
        {"http://h/dir/serverlist.xml", ""},
        {"grouplist_1.xml", ""},
        {"http://h/../oemserverlist.xml", ""},
        {"http://h/./oemserverlist.xml", ""},
        {"http://h/a\\..\\list_1.xml", ""},
        {"", ""},
    };
    for (const auto& [url, group] : cases) {
        EXPECT_EQ(GetListGroupFromUrl(url), group) << url;
    }
}

// True when `url` is `prefix` followed by a tick count.
bool HasTickAfter(const std::string& url, const std::string& prefix) {
    // A URL that equals the prefix is refused too; with no digits after it, the search below would
    // find nothing wrong and accept a missing tick.
    if (url.size() <= prefix.size() || url.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return url.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

TEST(LauncherUtil, TickParameterJoinsTheQuery) {
    // A "?" at the end takes the parameter directly, but a URL that is only "?" gets "&" first.
    // Blanks are removed throughout, not just at the ends.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a/b.txt", "a/b.txt?apdl_tick="},
        {"a/b?x=1", "a/b?x=1&apdl_tick="},
        {"a/b?", "a/b?apdl_tick="},
        {"?", "?&apdl_tick="},
        {" http://h/a b.txt ", "http://h/ab.txt?apdl_tick="},
    };
    for (const auto& [url, prefix] : cases) {
        std::string changed = url;
        AppendTickParam(changed);
        EXPECT_TRUE(HasTickAfter(changed, prefix)) << url << " -> " << changed;
    }
    // A URL that already has the parameter stays untouched, blanks included, so a repeated call
    // adds no second tick.
    std::string carrying = "a b?apdl_tick=5";
    AppendTickParam(carrying);
    EXPECT_EQ(carrying, "a b?apdl_tick=5");

    std::vector<std::string> mirrors{"http://m1/f", "http://m2/f?k=v"};
    AppendTickParamAll(mirrors);
    EXPECT_TRUE(HasTickAfter(mirrors[0], "http://m1/f?apdl_tick="));
    EXPECT_TRUE(HasTickAfter(mirrors[1], "http://m2/f?k=v&apdl_tick="));
}

TEST(LauncherUtil, RedirectPageAddressKeepsItsCase) {
    const std::string page = "<html><head><meta http-equiv=\"refresh\" content=\"0; url=http://Mirror.Example/Dl/"
                             "Vudazezore.EXE\"></head></html>";
    struct Case {
        const char* name;
        std::string bytes;
        std::string url;
    };
    // The url must follow the http-equiv marker and end with a quote. Markup matches in either
    // case, while the address keeps its own. A file of 1,024 bytes is still searched; one byte
    // more gives nothing, even with the address near the front.
    const std::vector<Case> cases{
        {"page", page, "http://Mirror.Example/Dl/Vudazezore.EXE"},
        {"upper-case markup", "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=http://A/B\">", "http://A/B"},
        {"1,024 bytes", page + std::string(1024 - page.size(), ' '), "http://Mirror.Example/Dl/Vudazezore.EXE"},
        {"1,025 bytes", page + std::string(1025 - page.size(), ' '), ""},
        {"2,000 bytes", page + std::string(2000 - page.size(), ' '), ""},
        {"no marker", "<meta content=\"0; url=http://a/b\">", ""},
        {"address only in front of the marker", "url=http://a/b\" http-equiv=\"refresh\"", ""},
        {"no closing quote", "http-equiv=\"refresh\" content=\"0; url=http://a/b", ""},
        {"empty file", "", ""},
    };
    TempDir dir;
    for (const Case& testCase : cases) {
        WriteFile(dir / "page.html", testCase.bytes);
        EXPECT_EQ(ExtractMarkedUrlFromFile((dir / "page.html").wstring()), testCase.url) << testCase.name;
    }
    // A missing file gives the same empty result as a page without an address.
    EXPECT_EQ(ExtractMarkedUrlFromFile((dir / "missing.html").wstring()), "");
}

} // namespace
