/*
 * Drives the process-wide curl state against loopback servers: one answers DNS-over-HTTPS queries,
 * another is the host being looked up, and their request counts show which network steps really
 * ran. A DoH test points the shared state at its resolver, calls EnsureDoH and then checks the
 * state kept for that host. These tests share one CurlGlobal, so each uses a host name of its own.
 * URL splitting is tested without a server.
 */
#include "net/CurlGlobal.h"

#include "NetTestUtil.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/WaitUntil.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace testsupport;
using net::CurlGlobal;

// A DNS-over-HTTPS endpoint on loopback that the process-wide state uses for the duration of a test.
class DohTest : public ::testing::Test {
protected:
    // Runs before each DoH test, so the CA file is back in place after the test that replaces it.
    void SetUp() override {
        global.SetCaFile(SharedTestCa().caFile().string());
        target.AddFile("/", "root");
        target.AddFile("/file.bin", PatternBytes(0, 3000));
    }
    void UseResolver(HttpTestServer& resolver) { global.SetDohResolverUrl(resolver.Url("/dns-query")); }
    // "name:port" of the target server: the pre-resolution request goes to http://name:port/.
    std::string HostOnTarget(const std::string& name) const { return name + ":" + std::to_string(target.port()); }

    CurlGlobal& global = CurlGlobal::Instance();
    HttpTestServer target;
};

TEST_F(DohTest, ResolvedHostIsRememberedAndLaterTransfersReachItThroughTheSharedCache) {
    HttpTestServer resolver(&SharedTestCa());
    resolver.EnableDoH({{"doh-ok.test", "127.0.0.1"}});
    UseResolver(resolver);
    const std::string host = HostOnTarget("doh-ok.test");

    EXPECT_TRUE(global.EnsureDoH(host));
    EXPECT_EQ(global.StateOf(host), CurlGlobal::Resolved);
    // One lookup may send separate queries for IPv4 and IPv6 addresses, so the count is kept as a
    // baseline instead of being compared with a fixed number.
    const int dohQueries = resolver.CountRequests("/dns-query");
    EXPECT_GT(dohQueries, 0);
    // Must stop the test on failure, as front() below needs at least one request.
    ASSERT_EQ(target.CountRequests("/"), 1) << "one header-only request";
    EXPECT_EQ(target.Requests().front().method, "HEAD");

    EXPECT_TRUE(global.EnsureDoH(host));
    EXPECT_EQ(resolver.CountRequests("/dns-query"), dohQueries) << "no second pre-resolution";
    EXPECT_EQ(target.CountRequests("/"), 1);

    // The name is unknown to the system resolver; the address comes from the shared cache.
    TempDir dir;
    const auto run = RunTransfer("http://" + host + "/file.bin", (dir / "f").wstring());
    EXPECT_EQ(run.finalCode, 0);
    EXPECT_EQ(ReadFile(dir / "f"), PatternBytes(0, 3000));
}

TEST_F(DohTest, FailedHostIsNeverTriedAgain) {
    HttpTestServer resolver(&SharedTestCa());
    resolver.EnableDoH({});
    UseResolver(resolver);
    const std::string host = HostOnTarget("doh-missing.test");

    EXPECT_FALSE(global.EnsureDoH(host));
    EXPECT_EQ(global.StateOf(host), CurlGlobal::Failed);
    const int dohQueries = resolver.CountRequests("/dns-query");
    EXPECT_FALSE(global.EnsureDoH(host));
    EXPECT_EQ(resolver.CountRequests("/dns-query"), dohQueries);
    // The lookup gave no address, so the HEAD request never reached the target.
    EXPECT_EQ(target.CountRequests("/"), 0);
}

TEST_F(DohTest, ResolverWithoutTrustedCertificateCountsAsFailure) {
    HttpTestServer resolver(&SharedTestCa());
    resolver.EnableDoH({{"doh-untrusted.test", "127.0.0.1"}});
    UseResolver(resolver);
    global.SetCaFile("");
    EXPECT_FALSE(global.EnsureDoH(HostOnTarget("doh-untrusted.test")));
    EXPECT_EQ(target.CountRequests("/"), 0);
}

TEST_F(DohTest, TimedOutHostRetriesInTheBackgroundWithLongerTimeouts) {
    HttpTestServer resolver(&SharedTestCa());
    // The answer is held for 1.5 seconds: past the 1 second of the first try, well within the 30
    // of the retry.
    resolver.EnableDoH({{"doh-slow.test", "127.0.0.1"}}, 1500);
    UseResolver(resolver);
    // The stall outlasts the short class only; the long class is generous, as the retry's TLS handshake and the
    // stall together can take several seconds on a loaded machine.
    global.SetTimeouts(1, 1, 30, 30);
    const std::string host = HostOnTarget("doh-slow.test");

    // False covers both a failed host and one still pending; only StateOf tells them apart.
    EXPECT_FALSE(global.EnsureDoH(host));
    EXPECT_EQ(global.StateOf(host), CurlGlobal::Resolving);
    EXPECT_FALSE(global.EnsureDoH(host)) << "still resolving";

    testsupport::WaitUntil([&] { return global.StateOf(host) != CurlGlobal::Resolving; }, std::chrono::seconds(60));
    EXPECT_EQ(global.StateOf(host), CurlGlobal::Resolved);
    EXPECT_TRUE(global.EnsureDoH(host));
    // SetUp does not reset the timeouts, so they are put back here for later tests. The checks
    // above are EXPECTs, which let a failing run still reach this line.
    global.SetTimeouts(5, 10, 10, 30);
}

TEST_F(DohTest, EmptyHostIsNeverPreResolved) {
    EXPECT_FALSE(global.EnsureDoH(""));
    EXPECT_EQ(global.StateOf(""), CurlGlobal::Unknown);
}

TEST(UrlParse, SplitsUrlsAndDefaultsToHttps) {
    const auto bare = net::UrlParse("example.test/dir/file.txt");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->scheme, "https");
    EXPECT_EQ(bare->host, "example.test");
    EXPECT_EQ(bare->path, "/dir/file.txt");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(bare->url.rfind("https://example.test/", 0), 0u);

    const auto full = net::UrlParse("http://127.0.0.1:8080/a?b=c");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->scheme, "http");
    EXPECT_EQ(full->host, "127.0.0.1");
    // The port and query stay in text, while host holds the bare address.
    EXPECT_EQ(full->text, "http://127.0.0.1:8080/a?b=c");

    EXPECT_FALSE(net::UrlParse(""));
    EXPECT_FALSE(net::UrlParse("http://"));
}

} // namespace
