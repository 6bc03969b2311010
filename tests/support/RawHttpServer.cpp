/*
 * Plays faulty or endless HTTP servers on loopback, so a test can see how a client copes. The
 * constructor opens the listener and the stop pipe, then starts a thread that loops in Serve and
 * hands each accepted connection to Answer. Answer reads the request head, sends headers picked by
 * the fault, then sends the body the way the fault asks. Connections are served one at a time, so
 * an endless answer holds up the next client. The destructor wakes the thread through the stop
 * pipe and joins it before it closes the descriptors.
 */
#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

int ListenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // The port stays 0 from the zero initialisation, so the system picks a free one; getsockname
    // below reads the choice back into the same address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("raw test server");
    port = ntohs(address.sin_port);
    return fd;
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE, which would by default end the test
        // process.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

RawHttpServer::RawHttpServer(Fault fault, std::string body, int64_t announcedLength)
    : m_fault(fault), m_body(std::move(body)), m_announced(announcedLength) {
    m_listener = ListenOnLoopback(m_port);
    if (pipe(m_stopPipe) != 0)
        throw std::runtime_error("raw test server pipe");
    // Started last, because Serve uses m_listener and both the pipe and the port must be ready by
    // then.
    m_thread = std::thread(&RawHttpServer::Serve, this);
}

RawHttpServer::~RawHttpServer() {
    (void)!write(m_stopPipe[1], "x", 1);
    // Joined before anything is closed: the thread still polls these descriptors and is the only
    // one that adds to m_held. Serve looks at the pipe between connections, so an answer under way
    // runs to its end first.
    m_thread.join();
    for (int fd : m_held)
        close(fd);
    close(m_listener);
    close(m_stopPipe[0]);
    close(m_stopPipe[1]);
}

std::string RawHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void RawHttpServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        const int connection = accept(m_listener, nullptr, nullptr);
        if (connection >= 0)
            Answer(connection);
    }
}

void RawHttpServer::Answer(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd fd{connection, POLLIN, 0};
        // The two seconds apply to each wait, not to the whole head. A client that sends an
        // incomplete head or nothing is still counted and answered.
        if (poll(&fd, 1, 2000) <= 0)
            break;
        const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<size_t>(got));
    }
    ++m_requests;
    const std::string length =
        std::to_string(m_announced < 0 ? static_cast<int64_t>(m_body.size()) : m_announced);
    // Endless with an announced length falls through to the last branch and sends that
    // Content-Length; only without one does the closing connection mark the end of the body.
    const std::string head = m_fault == Fault::Endless && m_announced < 0
                                 ? std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
                             : m_fault == Fault::EndlessChunks
                                 ? std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                             : m_fault == Fault::LowerCase
                                 ? "HTTP/1.1 200 OK\r\ncontent-type: application/octet-stream\r\ncontent-length: " +
                                       length + "\r\n\r\n"
                                 : "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                       length + "\r\n\r\n";
    SendAll(connection, head.data(), head.size());
    switch (m_fault) {
    case Fault::ShortBody:
        // Half is rounded down: a 5-byte body is announced as 5 by default and 2 bytes are sent.
        SendAll(connection, m_body.data(), m_body.size() / 2);
        close(connection);
        break;
    case Fault::ResetMidBody: {
        SendAll(connection, m_body.data(), m_body.size() / 2);
        // A zero linger time turns the close into a reset.
        linger reset{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        close(connection);
        break;
    }
    case Fault::Endless:
    case Fault::EndlessChunks: {
        // A chunk is its size in hex, a line break, the data and a line break, so 4096 bytes start
        // with "1000". The body must not be empty here: a chunk of size 0 would end the answer.
        const std::string piece = m_fault == Fault::Endless
                                      ? m_body
                                      : fmt::format("{:x}\r\n", m_body.size()) + m_body + "\r\n";
        // Bounded in time, so a client that never stops reading cannot keep the server busy forever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Ends when a send fails because the client has gone, or at the time limit, which is
        // checked between pieces.
        while (std::chrono::steady_clock::now() < until && SendAll(connection, piece.data(), piece.size())) {
        }
        close(connection);
        break;
    }
    case Fault::LowerCase:
        SendAll(connection, m_body.data(), m_body.size());
        close(connection);
        break;
    case Fault::Stall:
        SendAll(connection, m_body.data(), std::min<size_t>(m_body.size(), 4));
        // Left open on purpose, since closing would tell the client that the body is over. The
        // destructor closes it.
        m_held.push_back(connection);
        break;
    }
}

std::vector<HostileMirror> MakeHostileMirrors() {
    const std::string piece(4096, 'x');
    std::vector<HostileMirror> mirrors;
    mirrors.push_back({"endless body", std::make_unique<RawHttpServer>(RawHttpServer::Fault::Endless, piece)});
    mirrors.push_back({"huge Content-Length",
                       std::make_unique<RawHttpServer>(RawHttpServer::Fault::Endless, piece, int64_t{1} << 40)});
    // This is 4294967295, the largest value an unsigned 32-bit length can hold.
    mirrors.push_back({"Content-Length near 4 GiB",
                       std::make_unique<RawHttpServer>(RawHttpServer::Fault::Endless, piece, (int64_t{4} << 30) - 1)});
    mirrors.push_back(
        {"chunked without end", std::make_unique<RawHttpServer>(RawHttpServer::Fault::EndlessChunks, piece)});
    return mirrors;
}

int RefusedPort() {
    // Bound without listening and kept for the whole process: connections to it are refused, and no other socket
    // of this or another process can take the port meanwhile (a released port could be bound by a parallel test).
    static const int port = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("refused port");
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

} // namespace testsupport
