// The checks download: their test program initialises libcurl and ends every transfer at its end the way the
// launcher's start-up and exit do (see CurlTestEnvironment.h), so no download worker is still ending while the
// process exits.
#include "support/CurlTestEnvironment.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::CurlTestEnvironment);

} // namespace
