#pragma once
// One request and reply with a registration server over plain TCP. Frames start with a 10-byte header (all
// integers little-endian): u32 frame length with the header, u16 command, u32 token. The server greets with a bare
// header (length 10, command 0) holding its token; the request echoes the token and carries the payload; the reply
// is a u32 frame length (its 6-byte header included), a u16 the client ignores, and GB18030 text up to the first
// zero byte.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t kRequestHeaderSize = 10;
inline constexpr size_t kReplyHeaderSize = 6;
// The largest reply frame a server may send; a longer one is refused, never read.
inline constexpr size_t kMaxReplyFrameSize = 1024;

inline constexpr uint16_t kRegisterCommand = 5;   // registration and name check
inline constexpr uint16_t kOpenNoticeCommand = 7; // open notice

// Results of an exchange that got no usable reply; anything else SendRecvPacket returns is the reply text.
inline constexpr const char* kNetConnectFailed = "-100"; // no connection, or no greeting (closed, failed, timed out)
inline constexpr const char* kNetBadGreeting = "-200";   // the greeting is not a whole header of length 10, command 0
inline constexpr const char* kNetSendFailed = "-300";    // the request could not be sent whole in time
inline constexpr const char* kNetNoReply = "-400";       // no whole reply frame (closed, failed, timed out, bad length)
bool IsNetworkCode(const std::string& result);

// Waits of one exchange. Each covers a whole step: the connection, sending the whole request, receiving the whole
// greeting, receiving the whole reply.
struct ExchangeTimeouts {
    std::chrono::milliseconds connect{3000};
    std::chrono::milliseconds send{2000};
    std::chrono::milliseconds receive{10000};
};

// A request frame: header (token 0, filled in by SendRecvPacket from the greeting) and payload.
std::vector<unsigned char> BuildRequestFrame(uint16_t command, const char* payload, size_t payloadLength);

// Connects to `host` (a dotted IPv4 address; names are not resolved) at `port` (decimal), reads the greeting,
// writes its token into bytes 6 to 9 of `frame`, sends the whole frame and reads the reply. Returns the reply text
// (possibly empty) or one of the network codes above; a bad host or port gives kNetConnectFailed, a frame shorter
// than its header kNetSendFailed. The socket is closed on every path. Failures are logged with the address only.
std::string SendRecvPacket(const std::string& host, const std::string& port, unsigned char* frame, size_t length,
                           const ExchangeTimeouts& timeouts = {});
