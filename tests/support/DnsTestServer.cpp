/*
 * Parses a DNS query by hand, builds the reply from a name table and serves such replies over UDP
 * from one thread. The constructor binds the socket and opens the stop pipe before it starts the
 * thread; the destructor writes to the pipe, joins the thread and only then closes the
 * descriptors. The table stays unchanged after construction, so the thread reads it without a
 * lock.
 */
#include "support/DnsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport {

namespace {

uint16_t Read16(const std::string& data, size_t at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(data[at]) << 8) | static_cast<uint8_t>(data[at + 1]));
}

void Put16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

} // namespace

std::string BuildDnsAnswer(const std::string& query, const DnsTable& table) {
    if (query.size() < 12 || Read16(query, 4) < 1)
        return {};
    // Question name: length-prefixed labels up to a zero byte.
    size_t at = 12;
    std::string name;
    while (at < query.size() && query[at] != 0) {
        const size_t length = static_cast<uint8_t>(query[at]);
        if (length > 63 || at + 1 + length > query.size())
            return {};
        if (!name.empty())
            name += '.';
        name.append(query, at + 1, length);
        at += 1 + length;
    }
    // The name's zero byte, the type and the class take five bytes. For "a.b" the labels start at
    // 12 and 14, the zero byte is at 16, the type at 17, and the question ends at 21.
    if (at + 5 > query.size())
        return {};
    const size_t questionEnd = at + 5;
    const uint16_t type = Read16(query, at + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });

    const auto found = table.find(name);
    in_addr address{};
    const bool answer = found != table.end() && type == 1 && inet_pton(AF_INET, found->second.c_str(), &address) == 1;
    std::string out;
    Put16(out, Read16(query, 0));
    const uint16_t rcode = found == table.end() ? 3 : 0;
    // 0x8180 marks a response with recursion desired and available. The code sits in the low four
    // bits, so an unknown name gives 0x8183.
    Put16(out, static_cast<uint16_t>(0x8180 | (Read16(query, 2) & 0x0100) | rcode));
    Put16(out, 1);
    Put16(out, answer ? 1 : 0);
    Put16(out, 0);
    Put16(out, 0);
    out.append(query, 12, questionEnd - 12);
    if (answer) {
        // A compression pointer to offset 12, where the copied question's name starts. After it
        // come type A, class IN, a lifetime of 60 seconds in two halves and the address, which
        // inet_pton left in network order.
        Put16(out, 0xC00C);
        Put16(out, 1);
        Put16(out, 1);
        Put16(out, 0);
        Put16(out, 60);
        Put16(out, 4);
        out.append(reinterpret_cast<const char*>(&address), 4);
    }
    return out;
}

DnsTestServer::DnsTestServer(DnsTable table) : m_table(std::move(table)) {
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(bound);
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || pipe(m_stopPipe) != 0)
        throw std::runtime_error("DNS test server");
    m_port = ntohs(bound.sin_port);
    m_thread = std::thread(&DnsTestServer::Serve, this);
}

DnsTestServer::~DnsTestServer() {
    (void)!write(m_stopPipe[1], "x", 1);
    m_thread.join();
    close(m_socket);
    close(m_stopPipe[0]);
    close(m_stopPipe[1]);
}

std::string DnsTestServer::address() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void DnsTestServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        // No timeout: the thread sleeps until a query or the stop byte comes, and the stop byte
        // wins when both are ready.
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        char buffer[1500];
        sockaddr_in peer{};
        socklen_t peerLength = sizeof(peer);
        const ssize_t got =
            recvfrom(m_socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (got <= 0)
            continue;
        ++m_queries;
        const std::string answer = BuildDnsAnswer(std::string(buffer, static_cast<size_t>(got)), m_table);
        if (!answer.empty())
            sendto(m_socket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
    }
}

} // namespace testsupport
