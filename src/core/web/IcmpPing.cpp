/*
 * Turns a dotted IPv4 text into one echo request; unusable text, a negative result and silence all
 * come back as 1000.
 */
#include "core/web/IcmpPing.h"

#include "platform/os/Ping.h"

#include <arpa/inet.h>

int IcmpPing(const std::string& address) {
    constexpr int kNoAnswer = 1000;
    if (address.empty())
        return kNoAnswer;
    const in_addr_t target = inet_addr(address.c_str());
    if (target == INADDR_NONE)
        return kNoAnswer;
    const int elapsed = platform::IcmpEcho(target, kNoAnswer);
    return elapsed < 0 ? kNoAnswer : elapsed;
}
