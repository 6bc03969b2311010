/*
 * Checks which addresses a list of hosts lets through: AddList reduces the operator's text to host
 * names, and Allows compares the host of a full address with them exactly.
 */
#include "ui/WebHostAllowList.h"

#include <gtest/gtest.h>

namespace {

TEST(WebHostAllowList, AllowsOnlyWebAddressesOfListedHostsOverHttpsOrWhereNamedWithHttp) {
    WebHostAllowList hosts;
    // Entries are split at semicolons and trimmed, and names are put in lower case without port or
    // path. The empty entry and the mailto one are not counted, which leaves 3.
    EXPECT_EQ(hosts.AddList("https://pay.example.com/charge;;http://WWW.Example.org:8080/x; bbs.example.net ;"
                            "mailto:a@b.example.com"),
              3);
    EXPECT_EQ(hosts.Hosts(), (std::vector<std::string>{"pay.example.com", "www.example.org", "bbs.example.net"}));
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://pay.example.com/", true},
        {"https://PAY.EXAMPLE.COM:81/other?x=1#y", true},
        {"https://bbs.example.net", true},
        // Plain http only for the host the operator named with an http address.
        {"http://www.example.org/", true},
        {"https://www.example.org/", true},
        {"http://pay.example.com/", false},
        {"http://bbs.example.net/", false},
        {"https://example.com/", false},
        {"https://evil.pay.example.com/", false},
        {"https://pay.example.com.evil.net/", false},
        {"https://pay.example.com@evil.net/", false},
        {"https://user:pw@pay.example.com/", false},
        {"https://evil.net\\@pay.example.com/", false},
        {"https://evil.net/?https://pay.example.com/", false},
        {"file://pay.example.com/x", false},
        {"javascript://pay.example.com/%0Aalert(1)", false},
        {"pay.example.com/", false},
        {" https://pay.example.com/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hosts.Allows(c.url), c.allowed) << c.url;
    // A list with no hosts allows nothing, rather than everything.
    EXPECT_FALSE(WebHostAllowList().Allows("https://pay.example.com/"));
}

} // namespace
