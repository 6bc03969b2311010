/*
 * Carries out one request and reply as a blocking call on top of a non-blocking socket.
 * SendRecvPacket connects, reads the greeting, copies its token into the caller's frame, sends
 * that and reads the reply; the order is fixed because the token is known only after the greeting.
 * Each step gets its own deadline on the steady clock, and WaitReady does the waiting for all of
 * them. A failing step returns through Fail, which logs it and passes on the code.
 */
#include "register/RegistrationPacket.h"

#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it at the end of the scope, so the early returns in
// SendRecvPacket need no close of their own. Copying is deleted because two owners would close the
// same number twice. A negative value, as from a failed Connect, is held but not closed.
class SocketHandle {
public:
    explicit SocketHandle(int fd) : m_fd(fd) {}
    ~SocketHandle() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits until the socket is ready for `events` or the deadline passes; false on time-out or a failed wait.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew each round, so a poll cut short by a signal waits only for the rest.
        // Rounding up turns 0.4 ms into 1 instead of 0, which would end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd ready{fd, events, 0};
        const int result = poll(&ready, 1, static_cast<int>(left));
        // Poll also reports errors and hang-ups this way, so true means only that the next socket
        // call will not block; that call tells the outcome.
        if (result > 0) {
            return true;
        }
        if (result < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Reads until `size` bytes arrived, the peer closed, a receive failed or the deadline passed; returns the count.
size_t ReceiveAll(int fd, unsigned char* out, size_t size, Clock::time_point deadline) {
    size_t received = 0;
    while (received < size) {
        // The read is tried before any wait, so bytes that have already arrived cost no poll.
        // Callers detect failure by comparing the count with the size they asked for.
        const ssize_t got = recv(fd, out + received, size - received, 0);
        if (got > 0) {
            received += static_cast<size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitReady(fd, POLLIN, deadline)) {
            break;
        }
    }
    return received;
}

// Sends all bytes before the deadline; false when a send fails or time runs out.
bool SendAll(int fd, const unsigned char* data, size_t size, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL makes a closed peer show up as an error here instead of a SIGPIPE, which by
        // default ends the process. A send may take only part of the data, hence the loop.
        const ssize_t put = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (put > 0) {
            sent += static_cast<size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || !WaitReady(fd, POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

uint32_t ReadLittleEndian32(const unsigned char* in) {
    // Each byte is widened before the shift: as a plain int, 0x80 << 24 would not fit. The bytes
    // 0A 00 00 00 give 10.
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

uint16_t ReadLittleEndian16(const unsigned char* in) {
    return static_cast<uint16_t>(in[0] | in[1] << 8);
}

// Lowest byte first: 5 in two bytes is 05 00. `bytes` may be at most 4, since a shift by 32 is
// undefined.
void WriteLittleEndian(unsigned char* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// A connected non-blocking socket, or -1 when the address is bad or the connection is not made in time.
int Connect(const std::string& host, const std::string& port, std::chrono::milliseconds timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const int portNumber = StrLeadingInt(port);
    // The range is checked before the cast to 16 bits, where 65616 would turn into port 80.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 || portNumber <= 0 || portNumber > 65535) {
        return -1;
    }
    address.sin_port = htons(static_cast<uint16_t>(portNumber));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A non-blocking connect usually answers EINPROGRESS. The socket becomes writable when the
    // attempt ends, whether it worked or not, so SO_ERROR is read into `error` and must be 0.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        int error = errno;
        socklen_t errorSize = sizeof(error);
        if (error != EINPROGRESS || !WaitReady(fd, POLLOUT, Clock::now() + timeout) ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

std::string Fail(const std::string& host, const std::string& port, const char* code, const wchar_t* what) {
    LogLine(L"注册服务器 " + Gb18030ToWide(host) + L":" + Gb18030ToWide(port) + L" " + what + L", 结果 " +
            Gb18030ToWide(code));
    return code;
}

} // namespace

bool IsNetworkCode(const std::string& result) {
    return result == kNetConnectFailed || result == kNetBadGreeting || result == kNetSendFailed ||
           result == kNetNoReply;
}

std::vector<unsigned char> BuildRequestFrame(uint16_t command, const char* payload, size_t payloadLength) {
    std::vector<unsigned char> frame(kRequestHeaderSize + payloadLength, 0);
    // The length counts the header: a 20-byte payload gives 30, written 1E 00 00 00. Bytes 6 to 9
    // keep the zeros of the vector's fill.
    WriteLittleEndian(frame.data(), static_cast<uint32_t>(frame.size()), 4);
    WriteLittleEndian(frame.data() + 4, command, 2);
    if (payloadLength > 0) {
        std::memcpy(frame.data() + kRequestHeaderSize, payload, payloadLength);
    }
    return frame;
}

std::string SendRecvPacket(const std::string& host, const std::string& port, unsigned char* frame, size_t length,
                           const ExchangeTimeouts& timeouts) {
    // Checked first because the token is written into bytes 6 to 9 of the caller's buffer.
    if (length < kRequestHeaderSize) {
        return Fail(host, port, kNetSendFailed, L"请求帧不完整");
    }
    const SocketHandle socket(Connect(host, port, timeouts.connect));
    if (socket.get() < 0) {
        return Fail(host, port, kNetConnectFailed, L"连接失败");
    }

    unsigned char greeting[kRequestHeaderSize] = {};
    const size_t greetingSize = ReceiveAll(socket.get(), greeting, sizeof(greeting), Clock::now() + timeouts.receive);
    // No byte at all counts as a failed connection; 1 to 9 bytes count as a bad greeting below.
    if (greetingSize == 0) {
        return Fail(host, port, kNetConnectFailed, L"没有收到问候");
    }
    if (greetingSize < sizeof(greeting) || ReadLittleEndian32(greeting) != kRequestHeaderSize ||
        ReadLittleEndian16(greeting + 4) != 0) {
        return Fail(host, port, kNetBadGreeting, L"问候格式错误");
    }
    // Copied as raw bytes, so byte order plays no part. The caller's frame is changed and keeps
    // this token after the call.
    std::memcpy(frame + 6, greeting + 6, 4);

    if (!SendAll(socket.get(), frame, length, Clock::now() + timeouts.send)) {
        return Fail(host, port, kNetSendFailed, L"发送失败");
    }

    // The reply's own length bounds the read: a frame that claims less than its header or more than the largest
    // reply is refused before any of its text is read.
    const auto replyDeadline = Clock::now() + timeouts.receive;
    unsigned char header[kReplyHeaderSize] = {};
    if (ReceiveAll(socket.get(), header, sizeof(header), replyDeadline) < sizeof(header)) {
        return Fail(host, port, kNetNoReply, L"没有收到应答");
    }
    const uint32_t frameSize = ReadLittleEndian32(header);
    // The lower bound keeps the subtraction below from wrapping, and the upper one keeps the text
    // within its 1018-byte buffer. A frame of exactly 6 passes and gives an empty text.
    if (frameSize < kReplyHeaderSize || frameSize > kMaxReplyFrameSize) {
        return Fail(host, port, kNetNoReply, L"应答长度错误");
    }
    unsigned char text[kMaxReplyFrameSize - kReplyHeaderSize] = {};
    const size_t textSize = frameSize - kReplyHeaderSize;
    if (ReceiveAll(socket.get(), text, textSize, replyDeadline) < textSize) {
        return Fail(host, port, kNetNoReply, L"应答不完整");
    }
    // The search stops at textSize, so a text without a zero byte is returned whole.
    const auto* end = static_cast<const unsigned char*>(std::memchr(text, 0, textSize));
    return std::string(reinterpret_cast<const char*>(text), end ? static_cast<size_t>(end - text) : textSize);
}
