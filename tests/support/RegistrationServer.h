#pragma once
// A registration server on 127.0.0.1 that speaks the registration framing: greets each connection with a token,
// reads the whole request frame, checks its command and token, deciphers the payload (base64, then the DES chunk
// cipher with the build's pass phrase), records the query and answers a scripted text. Faults can be scripted to
// see how clients cope with servers that misbehave. Each connection is served on a thread of its own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RegistrationServer {
public:
    enum class Fault {
        None,
        NoGreeting,         // closes the connection at once
        ShortGreeting,      // sends 6 bytes of a greeting, then closes
        BadGreetingLength,  // the greeting's length field is 12
        BadGreetingCommand, // the greeting's command is 1
        NeverReads,         // greets, then reads nothing until the server stops
        CloseBeforeReply,   // reads and records the request, closes without a reply
        SlowReply,          // waits the slow-reply delay (or until the server stops) before replying
        ReplyStartsWithNul, // the reply text is a zero byte followed by the scripted text
        SplitReply,         // the reply frame goes out in several small TCP segments
        ReplyTooLong,       // the reply's length field claims more than the largest reply frame
        ReplyTooShort,      // the reply's length field claims less than its own header
    };

    struct Request {
        uint16_t command = 0;
        bool tokenMatches = false;
        bool deciphered = false;                   // the payload was base64 of a DES chunk form
        std::string query;                         // the deciphered query bytes
        std::map<std::string, std::string> params; // the query's pairs, values URL-decoded (GB18030 bytes)
    };

    explicit RegistrationServer(std::string reply = "1", Fault fault = Fault::None);
    ~RegistrationServer();
    RegistrationServer(const RegistrationServer&) = delete;
    RegistrationServer& operator=(const RegistrationServer&) = delete;

    void SetReply(std::string reply);
    void SetFault(Fault fault);
    void SetSlowReplyDelay(std::chrono::milliseconds delay);
    // Off: requests are counted but not kept (long benchmark runs).
    void SetKeepRequests(bool keep);

    int port() const { return m_port; }
    // "127.0.0.1:<port>", an entry of a registration server address list.
    std::string Address() const;
    // Every request read whole so far, in order (while requests are kept).
    std::vector<Request> Requests() const;
    int requestCount() const { return m_requestCount; }
    int connectionCount() const { return m_connections; }
    // Connections accepted and not yet closed by the server.
    int activeConnections() const { return m_active; }

    // An address list entry on which connections are refused.
    static std::string RefusedAddress();
    // '+' as a space and "%XX" as its byte; other bytes as they are.
    static std::string UrlDecode(const std::string& text);

private:
    struct Connection;
    void Serve();
    void Answer(int fd);
    bool WaitForStop(std::chrono::milliseconds delay);
    void ReapFinished();

    int m_listener = -1;
    int m_port = 0;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_requestCount{0};
    std::atomic<int> m_active{0};

    mutable std::mutex m_lock; // guards the script, the records and m_stopping
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::string m_reply;
    Fault m_fault;
    std::chrono::milliseconds m_slowDelay{std::chrono::seconds(60)};
    bool m_keepRequests = true;
    std::vector<Request> m_requests;

    std::mutex m_connectionsLock; // guards m_open
    std::vector<std::unique_ptr<Connection>> m_open;
    std::thread m_thread;
};

} // namespace testsupport
