/*
 * Checks how a host name becomes an address, through the system resolver and through a DNS server
 * running inside the test. Each test builds its own resolver, and a server is declared before the
 * resolver that gets its address, so it is destroyed after it.
 */
#include "core/web/DNSResolverMgr.h"

#include "support/DnsTestServer.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using testsupport::DnsTestServer;

TEST(DNSResolverMgr, EitherLookupFindsTheHostAndTheAnswerIsCached) {
    DnsTestServer dns(testsupport::DnsTable{{"mirror.launcher.test", "127.0.0.7"}});
    DNSResolverMgr resolver({dns.address()}, 5000);

    struct Case {
        std::string host;
        std::string address;
    };
    // "localhost" only the system resolver knows; the ".test" name only the DNS server answers.
    const Case cases[] = {{"localhost", "127.0.0.1"}, {"mirror.launcher.test", "127.0.0.7"}};
    for (const auto& c : cases) {
        // Starts non-empty so that a result can only come from Resolve itself.
        std::string address = "stale";
        EXPECT_TRUE(resolver.Resolve(c.host, address)) << c.host;
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(resolver.FindCached(c.host), c.address);
    }
    // "localhost" alone could pass without the server, so this shows that queries did reach it.
    EXPECT_GT(dns.queryCount(), 0);
}

TEST(DNSResolverMgr, FailedOrEmptyLookupStoresNothingAndEnds) {
    DnsTestServer dns(testsupport::DnsTable{});
    DNSResolverMgr resolver({dns.address()}, 5000);
    std::string address = "stale";
    EXPECT_FALSE(resolver.Resolve("", address));
    EXPECT_EQ(address, "");
    EXPECT_FALSE(resolver.Resolve("nothing.launcher.invalid", address));
    EXPECT_EQ(address, "");
    EXPECT_EQ(resolver.FindCached("nothing.launcher.invalid"), "");
}

TEST(DNSResolverMgr, UnreachableDnsServerFailsTheLookupOnly) {
    // A UDP port nobody serves: the c-ares lookup gives up, the system lookup still answers.
    DNSResolverMgr resolver({"127.0.0.1:9"}, 5000);
    // Asks one method only, and failure comes back as an empty string; Resolve below may use
    // either method.
    EXPECT_EQ(resolver.Lookup("silent.launcher.test", DNSResolverMgr::Method::DnsServers), "");
    std::string address;
    EXPECT_TRUE(resolver.Resolve("localhost", address));
    EXPECT_EQ(address, "127.0.0.1");
}

TEST(DNSResolverMgr, ConcurrentResolvesStoreOneAddress) {
    DnsTestServer dns(testsupport::DnsTable{{"race.launcher.test", "127.0.0.9"}});
    DNSResolverMgr resolver({dns.address()}, 5000);
    auto resolve = [&] {
        std::string address;
        resolver.Resolve("race.launcher.test", address);
        return address;
    };
    // std::launch::async forces a thread for each call. The default policy may defer a call until
    // get(), and the two lookups would then run one after the other.
    auto first = std::async(std::launch::async, resolve);
    auto second = std::async(std::launch::async, resolve);
    EXPECT_EQ(first.get(), "127.0.0.9");
    EXPECT_EQ(second.get(), "127.0.0.9");
    EXPECT_EQ(resolver.FindCached("race.launcher.test"), "127.0.0.9");
}

} // namespace
