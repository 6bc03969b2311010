// Every net test program initialises libcurl with its shared DNS cache the way the launcher's start-up does,
// and points DNS-over-HTTPS at a closed loopback port so no test ever asks an outside resolver.
#include "net/CurlGlobal.h"
#include "support/RawHttpServer.h"

#include <gtest/gtest.h>

namespace {

class NetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        net::CurlGlobal& global = net::CurlGlobal::Instance();
        ASSERT_TRUE(global.Init());
        global.SetDohResolverUrl("https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/dns-query");
    }
    void TearDown() override { net::CurlGlobal::Instance().Cleanup(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

} // namespace
