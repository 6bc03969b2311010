/*
 * Sends one echo request and waits for its answer until a fixed deadline. It prefers a datagram
 * ICMP socket and falls back to a raw one, which changes what arrives: raw replies carry an IP
 * header and may belong to other programs. Packets that do not match are dropped and the wait goes
 * on with the time left.
 */
#include "platform/os/Ping.h"

#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kPayloadSize = 32;

// Internet checksum: the one's complement of the sum of big-endian 16-bit words, returned in
// network order so it can be copied straight into the packet.
uint16_t Checksum(const uint8_t* bytes, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (length % 2 != 0)
        sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    // Folding can carry again, hence the loop: 0x1FFFF gives 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

} // namespace

int IcmpEcho(uint32_t address, int timeoutMs) {
    bool raw = false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
        return -1;

    // Echo request: type 8, code 0, checksum, identifier, sequence, then "Data Buffer" padded with zeros.
    // On a datagram socket the kernel sets the identifier itself.
    const auto identifier = static_cast<uint16_t>(getpid() & 0xFFFF);
    const uint16_t sequence = 1;
    uint8_t packet[8 + kPayloadSize] = {};
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<uint8_t>(identifier >> 8);
    packet[5] = static_cast<uint8_t>(identifier & 0xFF);
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence & 0xFF);
    std::memcpy(packet + 8, "Data Buffer", 11);
    // The checksum field must still be zero while the sum is taken; the packet starts zeroed and
    // the field is filled only afterwards.
    const uint16_t checksum = Checksum(packet, sizeof packet);
    std::memcpy(packet + 2, &checksum, 2);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    const auto start = std::chrono::steady_clock::now();
    if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0) {
        close(fd);
        return -1;
    }
    // Fixed once, so unrelated packets cannot prolong the wait. A time-out of 0 sends the request
    // but returns -1 without reading an answer.
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    int result = -1;
    while (result < 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd waiting{fd, POLLIN, 0};
        // Time-outs and interruptions go back to the deadline check, which decides whether to end.
        if (poll(&waiting, 1, static_cast<int>(left)) <= 0)
            continue;
        uint8_t reply[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0 || from.sin_addr.s_addr != address)
            continue;
        size_t offset = 0;
        if (raw) {
            // A raw socket hands over the IP header too, and every ICMP message of the machine.
            offset = static_cast<size_t>(reply[0] & 0x0F) * 4;
        }
        // The type, identifier and sequence read below lie within these 8 header bytes.
        if (static_cast<size_t>(got) < offset + 8)
            continue;
        const uint8_t* icmp = reply + offset;
        const bool isReply = icmp[0] == ICMP_ECHOREPLY && icmp[6] == packet[6] && icmp[7] == packet[7];
        // The identifier is compared only on a raw socket; on a datagram socket the kernel has
        // replaced ours, so the comparison could reject the right reply.
        const bool ours = !raw || (icmp[4] == packet[4] && icmp[5] == packet[5]);
        // A reply within the first millisecond gives 0, which is a success and ends the loop.
        if (isReply && ours)
            result = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
    }
    close(fd);
    return result;
}

} // namespace platform
