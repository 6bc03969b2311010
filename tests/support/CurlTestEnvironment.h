#pragma once
// For test programs that download: initialises libcurl with its shared DNS cache the way the launcher's start-up
// does, and points DNS-over-HTTPS at a closed loopback port so no test ever asks an outside resolver. Header
// only: the suites that use it link the download engine (net), which the support library does not.
#include "net/CurlGlobal.h"
#include "support/RawHttpServer.h"

#include <gtest/gtest.h>

namespace testsupport {

class CurlTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        net::CurlGlobal& global = net::CurlGlobal::Instance();
        ASSERT_TRUE(global.Init());
        global.SetDohResolverUrl("https://127.0.0.1:" + std::to_string(RefusedPort()) + "/dns-query");
    }
    void TearDown() override { net::CurlGlobal::Instance().Cleanup(); }
};

} // namespace testsupport
