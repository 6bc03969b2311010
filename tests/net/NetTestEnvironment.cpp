// Every net test program initialises libcurl the way the launcher's start-up does (see CurlTestEnvironment.h).
#include "support/CurlTestEnvironment.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::CurlTestEnvironment);

} // namespace
