/*
 * Checks that IcmpPing returns 1000 for texts it gets no answer for, and less for loopback.
 */
#include "core/web/IcmpPing.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(IcmpPing, TextsThatAreNoAddressGiveNoAnswer) {
    for (const char* text : {"", "localhost", "h.example", "255.255.255.255", "1.2.3.4.5"})
        EXPECT_EQ(IcmpPing(text), 1000) << text;
}

TEST(IcmpPing, LoopbackAnswers) {
    // Linux may refuse either socket type depending on settings and privileges, so both are tried
    // before skipping.
    int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (probe < 0)
        probe = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (probe < 0)
        GTEST_SKIP() << "this system allows no ICMP socket";
    close(probe);
    EXPECT_LT(IcmpPing("127.0.0.1"), 1000);
}

} // namespace
