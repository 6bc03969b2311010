/*
 * Plays a registration server on loopback whose reply and faults a test can change while it runs.
 * Serve accepts connections and gives each a thread that runs Answer: greeting with a token,
 * request frame, deciphering, record, reply. The script and the records are shared under m_lock,
 * the list of connection threads under m_connectionsLock. Stopping has two signals: m_stopping
 * with its condition variable ends timed waits, and a byte in the stop pipe ends waits on sockets.
 * That byte is never read, so it stays visible to every thread that polls the pipe.
 */
#include "support/RegistrationServer.h"

#include "core/text/DesChunkCipher.h"
#include "core/text/TextCodec.h"
#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testsupport {

namespace {

// Requests larger than this are refused; the fault tests send a few MiB.
constexpr uint32_t kMaxRequestFrame = 64u << 20;

// Lowest byte first, at most four bytes: 10 in four bytes becomes 0A 00 00 00.
void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
}

uint32_t GetLittleEndian(const unsigned char* in, int bytes) {
    uint32_t value = 0;
    // Runs from the last byte down, as the highest byte comes last: 0A 00 gives 0, then 0 << 8 |
    // 0x0A = 10.
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | in[i];
    }
    return value;
}

// Waits until `fd` is readable; false when the server stops first.
bool WaitReadable(int fd, int stopFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, is tried again. A closed or broken
    // connection also ends the wait, and the recv that follows reports it.
    while (poll(fds, 2, -1) < 0) {
    }
    return !(fds[1].revents & POLLIN);
}

// Reads exactly `size` bytes; false on close, failure or stop.
bool ReadExact(int fd, int stopFd, unsigned char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        if (!WaitReadable(fd, stopFd)) {
            return false;
        }
        const ssize_t n = recv(fd, out + got, size - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

// Splits at '&' before decoding, so a "%26" inside a value stays part of it. Pieces without '='
// are dropped, names are kept undecoded, and the last of several equal names wins.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
    std::map<std::string, std::string> params;
    size_t start = 0;
    // The bound includes the size itself, so an empty query makes one harmless pass; the step to
    // end + 1 then ends the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            params[pair.substr(0, equals)] = RegistrationServer::UrlDecode(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return params;
}

} // namespace

struct RegistrationServer::Connection {
    std::thread thread;
    // Set as the thread's last step, so ReapFinished can join it with next to no wait.
    std::atomic<bool> finished{false};
};

RegistrationServer::RegistrationServer(std::string reply, Fault fault) : m_reply(std::move(reply)), m_fault(fault) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 128) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(m_stopPipe) != 0) {
        throw std::runtime_error("registration test server");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread(&RegistrationServer::Serve, this);
}

RegistrationServer::~RegistrationServer() {
    {
        std::lock_guard guard(m_lock);
        // Set under the lock, so a thread in WaitForStop cannot check the flag, miss the
        // notification and then sleep through its whole delay.
        m_stopping = true;
    }
    m_stopped.notify_all();
    (void)!write(m_stopPipe[1], "x", 1);
    // Serve is joined first; after that nothing adds to m_open, and it can be walked without its
    // lock. The pipe is closed last because connection threads poll it until they end.
    m_thread.join();
    for (auto& connection : m_open) {
        connection->thread.join();
    }
    close(m_listener);
    close(m_stopPipe[0]);
    close(m_stopPipe[1]);
}

void RegistrationServer::SetReply(std::string reply) {
    std::lock_guard guard(m_lock);
    m_reply = std::move(reply);
}

void RegistrationServer::SetFault(Fault fault) {
    std::lock_guard guard(m_lock);
    m_fault = fault;
}

void RegistrationServer::SetSlowReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard guard(m_lock);
    m_slowDelay = delay;
}

void RegistrationServer::SetKeepRequests(bool keep) {
    std::lock_guard guard(m_lock);
    m_keepRequests = keep;
}

std::string RegistrationServer::Address() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

std::vector<RegistrationServer::Request> RegistrationServer::Requests() const {
    std::lock_guard guard(m_lock);
    return m_requests;
}

std::string RegistrationServer::RefusedAddress() {
    return "127.0.0.1:" + std::to_string(RefusedPort());
}

std::string RegistrationServer::UrlDecode(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // Needs two hex digits after the '%'; a cut-off "%4" at the end is copied as it is.
            // "%2B" gives a '+' that is not turned into a space, as each input byte is looked at
            // once.
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// True when the server is stopping, false when the full delay has passed. The lock is released
// during the wait, so other connections and the setters go on.
bool RegistrationServer::WaitForStop(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_lock);
    return m_stopped.wait_for(lock, delay, [this] { return m_stopping; });
}

// Joins threads that are done, so a long run does not pile them up. Serve calls it at each
// accepted connection; the destructor joins the rest.
void RegistrationServer::ReapFinished() {
    std::lock_guard guard(m_connectionsLock);
    std::erase_if(m_open, [](const std::unique_ptr<Connection>& connection) {
        if (!connection->finished) {
            return false;
        }
        connection->thread.join();
        return true;
    });
}

void RegistrationServer::Serve() {
    for (;;) {
        if (!WaitReadable(m_listener, m_stopPipe[0])) {
            return;
        }
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++m_connections;
        ++m_active;
        ReapFinished();
        auto connection = std::make_unique<Connection>();
        // The thread keeps this plain pointer. It stays valid when m_open grows, because the
        // vector moves the unique_ptr and not the Connection, which is freed only after its join.
        Connection* self = connection.get();
        connection->thread = std::thread([this, self, fd] {
            Answer(fd);
            close(fd);
            // Lowered after the close, so a count of 0 means that the server has closed its
            // sockets.
            --m_active;
            self->finished = true;
        });
        std::lock_guard guard(m_connectionsLock);
        m_open.push_back(std::move(connection));
    }
}

void RegistrationServer::Answer(int fd) {
    Fault fault;
    std::string reply;
    std::chrono::milliseconds slowDelay;
    {
        // The script is copied once, so a later SetReply or SetFault does not change an answer
        // already under way.
        std::lock_guard guard(m_lock);
        fault = m_fault;
        reply = m_reply;
        slowDelay = m_slowDelay;
    }
    const int one = 1;
    // Without the Nagle delay, small writes go out at once, which SplitReply relies on for its
    // separate pieces.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));

    // Tokens use all four bytes, high bits included, and differ per connection.
    static std::atomic<uint32_t> counter{0};
    // The OR forces the highest and lowest bits on. The first token is 0x9E3779B9; the second
    // product, 0x3C6EF372, becomes 0xBC6EF373.
    const uint32_t token = 0x9E3779B9u * (++counter) | 0x80000001u;
    std::string greeting;
    // A frame's length counts its own header: 4 bytes of length, 2 of command and 4 of token make
    // 10.
    PutLittleEndian(greeting, fault == Fault::BadGreetingLength ? 12 : 10, 4);
    PutLittleEndian(greeting, fault == Fault::BadGreetingCommand ? 1 : 0, 2);
    PutLittleEndian(greeting, token, 4);
    switch (fault) {
    case Fault::NoGreeting:
        return;
    case Fault::ShortGreeting:
        SendAll(fd, greeting.substr(0, 6));
        return;
    case Fault::NeverReads: {
        // A small receive buffer makes a large request stall the sender quickly.
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        SendAll(fd, greeting);
        pollfd stop{m_stopPipe[0], POLLIN, 0};
        // Holds the connection open without reading until the server stops; the calling thread
        // closes it after the return.
        while (poll(&stop, 1, -1) < 0) {
        }
        return;
    }
    default:
        SendAll(fd, greeting);
    }

    unsigned char header[10];
    if (!ReadExact(fd, m_stopPipe[0], header, sizeof(header))) {
        return;
    }
    const uint32_t length = GetLittleEndian(header, 4);
    // The lower bound keeps the subtraction below from wrapping around, and the upper one limits
    // the allocation. A length of exactly 10 means an empty payload.
    if (length < sizeof(header) || length > kMaxRequestFrame) {
        return;
    }
    std::string payload(length - sizeof(header), '\0');
    if (!ReadExact(fd, m_stopPipe[0], reinterpret_cast<unsigned char*>(payload.data()), payload.size())) {
        return;
    }
    Request request;
    request.command = static_cast<uint16_t>(GetLittleEndian(header + 4, 2));
    request.tokenMatches = GetLittleEndian(header + 6, 4) == token;
    bool wholeText = false;
    const std::string enciphered = Decode64(payload.data(), payload.size(), &wholeText);
    std::vector<unsigned char> plain;
    request.deciphered = wholeText && DesDecryptChunks(reinterpret_cast<const unsigned char*>(enciphered.data()),
                                                       enciphered.size(), plain);
    request.query.assign(plain.begin(), plain.end());
    request.params = ParseQuery(request.query);
    // An invalid request is still counted and, if requests are kept, recorded, so a test can
    // inspect it; it just gets no reply.
    const bool valid = request.tokenMatches && request.deciphered && (request.command == 5 || request.command == 7);
    // Counting and recording come before the reply, so a client that has its answer can already
    // find its request here.
    ++m_requestCount;
    {
        std::lock_guard guard(m_lock);
        if (m_keepRequests) {
            m_requests.push_back(request);
        }
    }
    if (!valid || fault == Fault::CloseBeforeReply) {
        return;
    }
    if (fault == Fault::SlowReply && WaitForStop(slowDelay)) {
        return;
    }

    const std::string text = fault == Fault::ReplyStartsWithNul ? std::string(1, '\0') + reply : reply;
    // Reply frames carry no token, so their header is 6 bytes: the text "1" gives a length of 7.
    // The two length faults change only this field, not the bytes sent.
    uint32_t frameLength = static_cast<uint32_t>(6 + text.size());
    if (fault == Fault::ReplyTooLong) {
        frameLength = 4096;
    } else if (fault == Fault::ReplyTooShort) {
        frameLength = 3;
    }
    std::string frame;
    PutLittleEndian(frame, frameLength, 4);
    PutLittleEndian(frame, 6, 2);
    frame += text;
    if (fault != Fault::SplitReply) {
        SendAll(fd, frame);
        return;
    }
    // Pieces cut inside the header and inside the text, each sent on its own after a short pause.
    for (size_t start = 0; start < frame.size(); start += 3) {
        SendAll(fd, frame.substr(start, 3));
        if (WaitForStop(std::chrono::milliseconds(5))) {
            return;
        }
    }
}

} // namespace testsupport
