#pragma once
// One ICMP echo: through an unprivileged ICMP datagram socket where the system allows it
// (net.ipv4.ping_group_range), else through a raw socket (needs CAP_NET_RAW).
#include <cstdint>

namespace platform {

// `address` in network byte order. The round trip in milliseconds, or -1 when no socket could be opened,
// nothing could be sent or no matching reply came within the time-out.
int IcmpEcho(uint32_t address, int timeoutMs);

} // namespace platform
