#include "net/DynUserInfoMgr.h"
#include "net/CurlGlobal.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/TestCa.h"
#include "support/WaitUntil.h"

#include "core/text/MaskedTexts.h"
#include "core/text/TextConv.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using testsupport::HttpTestServer;
using testsupport::SharedTestCa;

TEST(DynUserInfoScan, EachServiceFormGivesItsFields) {
    struct Case {
        int service;
        std::string reply;
        bool found;
        DynUserInfo expected;
    };
    const std::string gbCity = Utf8ToGb18030("杭州");
    const Case cases[] = {
        // Keys are found anywhere, in any order, and the UTF-8 location becomes GB18030.
        {0,
         R"({"city":"杭州","ip":"203.0.113.7","region":"ZJ","country":"CN","isp":"Net"})",
         true,
         {"203.0.113.7", "CN", "ZJ", gbCity, "Net"}},
        // A missing key ends the scan: the fields after it stay empty.
        {0, R"({"ip":"203.0.113.7","country":"CN","city":"X"})", true, {"203.0.113.7", "CN", "", "", ""}},
        // A value without a closing quote stays empty and the scan goes on.
        {0,
         R"({"ip":"1.2.3.4","country":"CN","region":"ZJ","city":"X","isp":"cut)",
         true,
         {"1.2.3.4", "CN", "ZJ", "X", ""}},
        {1,
         R"(var returnCitySN = {"cip": "198.51.100.2", "cid": "330000", "cname": "浙江省"};)",
         true,
         {"198.51.100.2", "浙江省", "", "", ""}},
        {1, R"({"cip": "198.51.100.2"})", true, {"198.51.100.2", "", "", "", ""}},
        // Service 1 wants a blank after the colon.
        {1, R"({"cip":"198.51.100.2","cname":"x"})", false, {}},
        {2,
         "{\"ip\":\"192.0.2.1\",\"pro\":\"\",\"addr\":\"\xd5\xe3\xbd\xad\"}",
         true,
         {"192.0.2.1", "\xd5\xe3\xbd\xad", "", "", ""}},
        // No address, or an empty one, stores nothing.
        {0, R"({"country":"CN"})", false, {}},
        {0, R"({"ip":"","country":"CN"})", false, {}},
        {2, "<html>500</html>", false, {}},
    };
    for (const auto& c : cases) {
        DynUserInfo out{"old", "", "", "", ""};
        EXPECT_EQ(DynUserInfoMgr::ScanReply(c.service, c.reply, out), c.found) << c.reply;
        const DynUserInfo& want = c.found ? c.expected : DynUserInfo{"old", "", "", "", ""};
        EXPECT_EQ(out.ip, want.ip) << c.reply;
        EXPECT_EQ(out.country, want.country) << c.reply;
        EXPECT_EQ(out.region, want.region) << c.reply;
        EXPECT_EQ(out.city, want.city) << c.reply;
        EXPECT_EQ(out.isp, want.isp) << c.reply;
    }
}

// Time limit of each address request: no test here waits for a limit to run out, and a short one could turn a
// slow local answer on a loaded machine into a failure.
constexpr int kPatientMs = 30000;

// Three address services over HTTPS on 127.0.0.1, one server each, trusted through the test CA.
class DynUserInfoServices : public ::testing::Test {
protected:
    DynUserInfoServices() {
        net::CurlGlobal::Instance().SetCaFile(SharedTestCa().caFile().string());
        for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i) {
            servers[i] = std::make_unique<HttpTestServer>(&SharedTestCa());
            mgr.SetServiceUrl(i, servers[i]->Url("/whoami"));
        }
    }
    ~DynUserInfoServices() override { net::CurlGlobal::Instance().SetCaFile(""); }

    std::unique_ptr<HttpTestServer> servers[DynUserInfoMgr::kServiceCount];
    DynUserInfoMgr mgr;
};

TEST(DynUserInfoSettings, BuiltInServicesApplyUntilSet) {
    DynUserInfoMgr mgr;
    for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i) {
        EXPECT_EQ(mgr.ServiceUrl(i), Unmask(kMaskedAddressServices[i]));
        EXPECT_EQ(mgr.ServiceUrl(i).rfind("https://", 0), 0u) << i;
    }
    mgr.SetServiceUrl(1, "https://127.0.0.1:1/ip");
    EXPECT_EQ(mgr.ServiceUrl(1), "https://127.0.0.1:1/ip");
    EXPECT_EQ(g_DynUserInfoMgr.ServiceUrl(1), Unmask(kMaskedAddressServices[1]));
}

TEST_F(DynUserInfoServices, TwoFailingServicesLeaveTheThirdsAnswer) {
    servers[0]->AddStatus("/whoami", 500, "<h1>busy</h1>");
    mgr.SetServiceUrl(1, "https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/whoami");
    servers[2]->AddRedirectChain("/whoami", 1, "/answer");
    servers[2]->AddFile("/answer", "{\"ip\":\"192.0.2.1\",\"addr\":\"\xd5\xe3\xbd\xad\"}");

    EXPECT_TRUE(mgr.Refresh(kPatientMs));
    DynUserInfo info = mgr.GetInfo();
    EXPECT_EQ(info.ip, "192.0.2.1");
    EXPECT_EQ(info.country, "\xd5\xe3\xbd\xad");
}

TEST_F(DynUserInfoServices, CompleteFirstAnswerNeedsNoOtherService) {
    servers[0]->AddFile("/whoami", R"({"ip":"203.0.113.7","country":"CN"})");
    EXPECT_TRUE(mgr.Refresh(kPatientMs));
    EXPECT_EQ(mgr.GetInfo().ip, "203.0.113.7");
    EXPECT_EQ(mgr.GetInfo().country, "CN");
    EXPECT_EQ(servers[1]->CountRequests("/whoami") + servers[2]->CountRequests("/whoami"), 0);
}

TEST_F(DynUserInfoServices, NothingUsableGivesFalseAndStoresNothing) {
    servers[0]->AddStatus("/whoami", 404, "{\"ip\":\"\"}");
    servers[1]->AddFile("/whoami", R"({"cip": "198.51.100.2"})"); // an address without a location
    mgr.SetServiceUrl(2, "ftp://127.0.0.1/whoami");               // not a web address: never fetched

    EXPECT_FALSE(mgr.Refresh(kPatientMs));
    DynUserInfo info = mgr.GetInfo();
    EXPECT_EQ(info.ip, "198.51.100.2");
    EXPECT_FALSE(info.IsComplete());
}

TEST_F(DynUserInfoServices, ServerOfAnotherCaIsNotBelieved) {
    servers[0]->AddFile("/whoami", R"({"ip":"203.0.113.7","country":"CN"})");
    testsupport::TestCa otherCa;
    net::CurlGlobal::Instance().SetCaFile(otherCa.caFile().string());
    EXPECT_FALSE(mgr.Refresh(kPatientMs));
    EXPECT_TRUE(mgr.GetInfo().ip.empty());
}

TEST_F(DynUserInfoServices, StoredLocationIsNeverLost) {
    // Each step is one refresh whose only usable answer comes from service 0.
    struct Step {
        const char* reply;
        DynUserInfo expected;
    };
    const Step steps[] = {
        {R"({"ip":"1.1.1.1"})", {"1.1.1.1", "", "", "", ""}}, // stored, though not complete
        {R"({"ip":"1.1.1.1","country":"CN","region":"ZJ","city":"HZ"})", {"1.1.1.1", "CN", "ZJ", "HZ", ""}},
        {R"({"ip":"2.2.2.2","country":"CN","region":"ZJ"})", {"1.1.1.1", "CN", "ZJ", "HZ", ""}},
        {R"({"ip":"3.3.3.3","country":"US","region":"CA","city":"SF","isp":"X"})", {"3.3.3.3", "US", "CA", "SF", "X"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        servers[0]->AddFile("/step" + std::to_string(i), steps[i].reply);
        mgr.SetServiceUrl(0, servers[0]->Url("/step" + std::to_string(i)));
        mgr.Refresh(kPatientMs);
        DynUserInfo info = mgr.GetInfo();
        EXPECT_EQ(info.ip, steps[i].expected.ip) << i;
        EXPECT_EQ(info.country, steps[i].expected.country) << i;
        EXPECT_EQ(info.region, steps[i].expected.region) << i;
        EXPECT_EQ(info.city, steps[i].expected.city) << i;
        EXPECT_EQ(info.isp, steps[i].expected.isp) << i;
    }
}

// A request still running after the answer was complete must not outlive libcurl's global clean-up: the
// clean-up gives it up and joins it, so its late (and better) answer is never stored.
TEST_F(DynUserInfoServices, CurlCleanupEndsTheProcessWideRequestsStillRunning) {
    servers[0]->AddFile("/whoami", R"({"ip":"1.1.1.1"})");
    servers[1]->AddFile("/whoami", R"({"cip": "198.51.100.2", "cname": "x"})");
    servers[2]->AddSlowFile("/whoami", R"({"ip":"192.0.2.1","addr":"late"})", 5000);
    DynUserInfoMgr& global = g_DynUserInfoMgr;
    std::string saved[DynUserInfoMgr::kServiceCount];
    for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i) {
        saved[i] = global.ServiceUrl(i);
        global.SetServiceUrl(i, servers[i]->Url("/whoami"));
    }

    EXPECT_TRUE(global.Refresh(kPatientMs));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return servers[2]->CountRequests("/whoami") == 1; }));
    ASSERT_EQ(global.GetInfo().ip, "198.51.100.2");
    net::CurlGlobal::Instance().Cleanup();
    servers[2].reset(); // returns once the slow answer has been sent
    EXPECT_FALSE(testsupport::WaitUntil([&] { return global.GetInfo().ip != "198.51.100.2"; },
                                        std::chrono::seconds(2)));

    EXPECT_TRUE(net::CurlGlobal::Instance().Init());
    for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i)
        global.SetServiceUrl(i, saved[i]);
}

} // namespace
