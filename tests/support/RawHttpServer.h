#pragma once
// A tiny HTTP server on 127.0.0.1 over raw sockets, for faults a normal server library cannot produce: a body
// shorter than its Content-Length, a connection reset in the middle of the body, a body that stalls.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RawHttpServer {
public:
    enum class Fault {
        ShortBody,    // announces the whole body, sends half, closes
        ResetMidBody, // announces the whole body, sends half, resets the connection
        Stall,        // announces the whole body, sends a few bytes, then nothing until the server stops
        Endless,      // sends the body over and over until the client goes away (or about a minute has passed)
        EndlessChunks, // the same in chunked transfer encoding, the body one chunk, no last chunk ever
        LowerCase,    // a whole, well-formed answer whose header names are all in lower case
    };

    // `announcedLength` is the Content-Length sent; -1 announces the body's own size (for Endless: no length, the
    // body runs until the connection closes).
    RawHttpServer(Fault fault, std::string body, int64_t announcedLength = -1);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return m_port; }
    std::string Url(const std::string& path) const;
    int requestCount() const { return m_requests; }

private:
    void Serve();
    void Answer(int connection);

    Fault m_fault;
    std::string m_body;
    int64_t m_announced;
    int m_listener = -1;
    int m_port = 0;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<int> m_requests{0};
    std::vector<int> m_held; // stalled connections, closed when the server stops
    std::thread m_thread;
};

// A mirror that never stops sending, and how it announces its body.
struct HostileMirror {
    const char* name;
    std::unique_ptr<RawHttpServer> server;
};
// One mirror for each way a body can run without end: no length (until the connection closes), a huge
// Content-Length (1 TiB), a Content-Length one byte under 4 GiB, and chunks without a last one. Each answers any
// path.
std::vector<HostileMirror> MakeHostileMirrors();

// A loopback port that nothing listens on, reserved for the whole process: connections to it are refused.
int RefusedPort();

} // namespace testsupport
