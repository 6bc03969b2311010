#pragma once
// Loopback ports for tests of connections that must fail.

namespace testsupport {

// A loopback port nothing listens on: taken from the system by a bind and let go at once (0 when none could be
// had).
int ClosedLoopbackPort();

} // namespace testsupport
