/*
 * Runs an HTTP or HTTPS server on a free loopback port, with routes that answer with plain,
 * generated, chunked, endless, slow, held, redirected or DNS replies. The constructor returns only
 * once the accept loop runs; tests then add routes and read back the request log. On a worker
 * thread, a request is logged first and then its route's handler runs. Generated content comes
 * from a repeating byte pattern, so it can be checked without keeping a copy. One lock guards both
 * the log and the adding of routes.
 */
#include "support/HttpTestServer.h"
#include "support/WaitUntil.h"

#include "support/TestCa.h"

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport {

// The first term repeats every 256 bytes, the second adds 7 for each 4 KiB page and repeats after
// 256 pages, which gives the 1 MiB period. Offset 0 gives 11 and offset 4096 gives 18, so data
// that lands one page off does not match.
char PatternByte(int64_t offset) {
    return static_cast<char>((offset * 131 + (offset >> 12) * 7 + 11) & 0xFF);
}

namespace {

// The pattern repeats every 1 MiB; two periods in one buffer let any piece up to 1 MiB be copied at once.
constexpr int64_t kPatternPeriod = 1 << 20;

const std::string& PatternTable() {
    // Built on first use. Initialisation of a local static is thread-safe, so several workers may
    // ask for the table at once.
    static const std::string table = [] {
        std::string bytes(2 * kPatternPeriod, '\0');
        for (int64_t i = 0; i < 2 * kPatternPeriod; ++i)
            bytes[static_cast<size_t>(i)] = PatternByte(i);
        return bytes;
    }();
    return table;
}

} // namespace

std::string PatternBytes(int64_t offset, size_t count) {
    std::string out;
    out.reserve(count);
    const std::string& table = PatternTable();
    while (out.size() < count) {
        // Only the start is reduced to the first period; the piece may run on into the second.
        // Offset 1048570 with count 10 is one copy, although it crosses the 1 MiB mark.
        const int64_t at = (offset + static_cast<int64_t>(out.size())) % kPatternPeriod;
        const size_t piece = std::min<size_t>(count - out.size(), kPatternPeriod);
        out.append(table, static_cast<size_t>(at), piece);
    }
    return out;
}

bool FileHasPattern(const std::string& path, int64_t size) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string buffer(kPatternPeriod, '\0');
    const std::string& table = PatternTable();
    int64_t offset = 0;
    bool same = true;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got == 0)
            break;
        // The size check comes first, so a file that is too long fails here. One that is too short
        // matches all the way and fails at the final comparison of offset and size. The comparison
        // stays inside the table, as the start is below one period and the piece is at most one.
        if (offset + static_cast<int64_t>(got) > size ||
            std::memcmp(buffer.data(), table.data() + offset % kPatternPeriod, got) != 0) {
            same = false;
            break;
        }
        offset += static_cast<int64_t>(got);
    }
    std::fclose(file);
    return same && offset == size;
}

namespace {

constexpr const char* kBinary = "application/octet-stream";

// The server library listens with a backlog of 5, so a burst of parallel connections loses SYNs and waits a
// second for the retry. Find its listening socket by port and listen again with a deep backlog.
void DeepenBacklog(int port) {
    for (int fd = 3; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t length = sizeof(listening);
        sockaddr_in address{};
        socklen_t addressLength = sizeof(address);
        // The first call fails for numbers that are not open sockets, so the scan simply passes
        // over them. Calling listen on a socket that already listens changes its backlog.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port)
            continue;
        ::listen(fd, 1024);
        return;
    }
}

std::string Gzip(const std::string& bytes) {
    z_stream stream{};
    // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of
    // its own.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip");
    // Room for the worst case, so that a single deflate call with Z_FINISH can end the stream. The
    // string is then cut to the bytes written.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The server's workers, made as connections need them rather than all at start: most tests open one or two
// connections, and making a thread costs tens of milliseconds under ThreadSanitizer. A job waits for a free
// worker only once `maxWorkers` exist. Workers stay until the server stops.
class OnDemandWorkers : public httplib::TaskQueue {
public:
    explicit OnDemandWorkers(size_t maxWorkers) : m_maxWorkers(maxWorkers) {}

    void enqueue(std::function<void()> job) override {
        std::lock_guard guard(m_lock);
        m_jobs.push_back(std::move(job));
        // A worker that was notified but has not woken yet still counts as idle, while its job
        // still counts as queued, so the comparison stays right. With one idle worker, a first job
        // starts no thread; a second one queued before that worker wakes makes 2 > 1 and starts
        // another.
        if (m_jobs.size() > m_idle && m_workers.size() < m_maxWorkers)
            m_workers.emplace_back([this] { Work(); });
        m_wake.notify_one();
    }

    // Called once the accept loop has ended: no job comes after it.
    void shutdown() override {
        {
            // Set under the lock: otherwise a worker between its test and its sleep could miss the
            // wake-up, and the join below would hang. The lock is released before joining because
            // the workers need it to finish.
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (auto& worker : m_workers)
            worker.join();
    }

private:
    void Work() {
        std::unique_lock lock(m_lock);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
            --m_idle;
            // The queue is tested rather than the stop flag, so jobs queued before the shutdown
            // still run.
            if (m_jobs.empty())
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Released while the job runs, or the workers would handle requests one at a time and
            // enqueue would block.
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t m_maxWorkers;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    size_t m_idle = 0; // workers waiting for a job
    bool m_stopping = false;
};

} // namespace

// Handlers keep a raw pointer to this object. It stays valid because the destructor of the server
// ends its thread before this is freed.
struct HttpTestServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::string scheme;
    int port = 0;
    std::thread thread;
    // The request log. Also held while a route is added: the pre-routing handler takes it before any route of
    // a request runs, so a route added while the server runs is seen whole (the library's table of routes has
    // no lock of its own).
    mutable std::mutex logLock;
    std::vector<RequestRecord> log;
    // Slow handlers sleeping now, and the most seen at once, counted over all slow files together.
    std::atomic<int> slowRunning{0};
    std::atomic<int> slowMax{0};
};

HttpTestServer::HttpTestServer(const TestCa* tls) : m_impl(std::make_unique<Impl>()) {
    if (tls) {
        m_impl->server = std::make_unique<httplib::SSLServer>(tls->serverCert(), tls->serverKey());
        m_impl->scheme = "https";
    } else {
        m_impl->server = std::make_unique<httplib::Server>();
        m_impl->scheme = "http";
    }
    auto& server = *m_impl->server;
    // At most enough workers for every worker of the download engine plus the benchmark's parallel clients.
    server.new_task_queue = [] { return new OnDemandWorkers(48); };
    // Request bodies are limited to 1 MiB; replies are not affected.
    server.set_payload_max_length(1 << 20);
    // Headers and body go out as separate writes; without this a new connection waits for a delayed ACK.
    server.set_tcp_nodelay(true);
    // Runs for requests without a matching route too, so those are logged as well. Returning
    // Unhandled lets the normal routing go on.
    server.set_pre_routing_handler([impl = m_impl.get()](const httplib::Request& request, httplib::Response&) {
        std::lock_guard guard(impl->logLock);
        RequestRecord record{request.method,
                             request.path,
                             request.get_header_value("Accept-Encoding"),
                             {}, // the body is read after routing: see AddPostReply
                             {request.headers.begin(), request.headers.end()}};
        impl->log.push_back(std::move(record));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Cleared so that the message below cannot report an error left by an earlier call.
    errno = 0;
    m_impl->port = server.bind_to_any_port("127.0.0.1");
    if (m_impl->port <= 0)
        throw std::runtime_error(std::string("HTTP test server: cannot listen on 127.0.0.1: ") +
                                 (errno != 0 ? std::strerror(errno) : "no port"));
    // Has to follow the bind, which creates the socket this looks for.
    DeepenBacklog(m_impl->port);
    m_impl->thread = std::thread([&server] { server.listen_after_bind(); });
    // The port is bound already; wait until the accept loop runs so that stop() always ends it.
    if (!WaitUntil([&server] { return server.is_running(); })) {
        // The destructor does not run when the constructor throws, and destroying a thread that
        // was not joined would terminate the program.
        server.stop();
        m_impl->thread.join();
        throw std::runtime_error("HTTP test server: the accept loop did not start");
    }
}

HttpTestServer::~HttpTestServer() {
    // Ending the accept loop also shuts down the workers, which finish their queued jobs. Once the
    // join returns no handler runs, so a held or slow reply delays this.
    m_impl->server->stop();
    m_impl->thread.join();
}

int HttpTestServer::port() const {
    return m_impl->port;
}

std::string HttpTestServer::Url(const std::string& path) const {
    return m_impl->scheme + "://127.0.0.1:" + std::to_string(m_impl->port) + path;
}

// As in the other methods that add a route, the library takes the path as a regular expression
// matched against the whole request path. The first route added that matches wins, so adding a
// path again does not replace its reply.
void HttpTestServer::AddFile(const std::string& path, std::string bytes) {
    const std::lock_guard routes(m_impl->logLock);
    m_impl->server->Get(path, [bytes = std::move(bytes)](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes, kBinary);
    });
}

void HttpTestServer::AddGeneratedFile(const std::string& path, int64_t size) {
    const std::lock_guard routes(m_impl->logLock);
    m_impl->server->Get(path, [size](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(static_cast<size_t>(size), kBinary,
                                      [](size_t offset, size_t length, httplib::DataSink& sink) {
                                          const std::string& table = PatternTable();
                                          // The library calls again with a higher offset until the
                                          // whole length is sent, so no file of the full size is
                                          // held in memory. At most 256 KiB from a start below 1
                                          // MiB stays inside the two-period table.
                                          const size_t piece = std::min<size_t>(length, 256 * 1024);
                                          return sink.write(table.data() + offset % kPatternPeriod, piece);
                                      });
    });
}

void HttpTestServer::AddPostReply(const std::string& path, std::string bytes, const std::string& contentType) {
    const std::lock_guard routes(m_impl->logLock);
    Impl* impl = m_impl.get();
    m_impl->server->Post(path, [impl, bytes = std::move(bytes), contentType](const httplib::Request& request,
                                                                             httplib::Response& response) {
        // The body is read only after routing, so the log entry made before routing gets it here.
        {
            std::lock_guard guard(impl->logLock);
            // Searched from the newest entry back, so when POSTs to one path follow one another,
            // each body goes to its own entry.
            for (auto record = impl->log.rbegin(); record != impl->log.rend(); ++record) {
                if (record->method == "POST" && record->path == request.path) {
                    record->body = request.body;
                    break;
                }
            }
        }
        response.set_content(bytes, contentType);
    });
}

void HttpTestServer::AddStatus(const std::string& path, int status, std::string page) {
    const std::lock_guard routes(m_impl->logLock);
    m_impl->server->Get(path, [status, page = std::move(page)](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(page, "text/html");
    });
}

// With path "/a", 3 hops and target "/t", the routes are /a to /a/hop1, /a/hop1 to /a/hop2 and
// /a/hop2 to /t. One hop goes straight to the target; zero hops add no route. The target itself
// must be added separately.
void HttpTestServer::AddRedirectChain(const std::string& path, int hops, const std::string& target) {
    const std::lock_guard routes(m_impl->logLock);
    for (int hop = 0; hop < hops; ++hop) {
        const std::string from = hop == 0 ? path : path + "/hop" + std::to_string(hop);
        const std::string to = hop + 1 == hops ? target : path + "/hop" + std::to_string(hop + 1);
        m_impl->server->Get(from, [to](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(to, 302);
            response.set_content("moved", "text/html");
        });
    }
}

// Acts like a web server asked for a directory: the path without a slash redirects to the one with
// it. That one then gives either a 403 or a listing page with status 200, which the status alone
// does not tell from a real file.
void HttpTestServer::AddFolder(const std::string& path, FolderAnswer answer) {
    const std::lock_guard routes(m_impl->logLock);
    const std::string folder = path + "/";
    m_impl->server->Get(path, [folder](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(folder, 301);
        response.set_content("<html><body>Moved Permanently</body></html>", "text/html");
    });
    m_impl->server->Get(folder, [folder, answer](const httplib::Request&, httplib::Response& response) {
        if (answer == FolderAnswer::Refused) {
            response.status = 403;
            response.set_content("<html><body><h1>403 Forbidden</h1></body></html>", "text/html");
            return;
        }
        response.set_content("<html><head><title>Index of " + folder + "</title></head><body><h1>Index of " +
                                 folder + "</h1><a href=\"../\">Parent Directory</a></body></html>",
                             "text/html");
    });
}

void HttpTestServer::AddGzipFile(const std::string& path, const std::string& bytes) {
    const std::lock_guard routes(m_impl->logLock);
    // Packed once, when the route is added, and sent as gzip whatever encodings the request
    // accepts.
    m_impl->server->Get(path, [packed = Gzip(bytes)](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(packed, kBinary);
    });
}

void HttpTestServer::AddChunkedFile(const std::string& path, const std::string& bytes) {
    const std::lock_guard routes(m_impl->logLock);
    m_impl->server->Get(path, [bytes](const httplib::Request&, httplib::Response& response) {
        // The provider runs after the handler has returned, so it holds its own copy of the bytes.
        // For 2500 bytes it sends 1000, 1000 and 500, and the call at offset 2500 ends the body;
        // empty content ends on the first call.
        response.set_chunked_content_provider(kBinary, [bytes](size_t offset, httplib::DataSink& sink) {
            constexpr size_t kChunk = 1000;
            if (offset >= bytes.size()) {
                sink.done();
                return true;
            }
            const size_t count = std::min(kChunk, bytes.size() - offset);
            return sink.write(bytes.data() + offset, count);
        });
    });
}

void HttpTestServer::AddEndlessFile(const std::string& path) {
    const std::lock_guard routes(m_impl->logLock);
    m_impl->server->Get(path, [](const httplib::Request&, httplib::Response& response) {
        // Counted from each request. The limit keeps a client that never hangs up from holding a
        // worker for good, which would also block the server's destructor.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        response.set_chunked_content_provider(kBinary, [until](size_t offset, httplib::DataSink& sink) {
            if (std::chrono::steady_clock::now() > until) {
                sink.done();
                return true;
            }
            constexpr size_t kChunk = 64 * 1024;
            return sink.write(PatternTable().data() + offset % kPatternPeriod, kChunk);
        });
    });
}

void HttpTestServer::AddSlowFile(const std::string& path, std::string bytes, int delayMs) {
    const std::lock_guard routes(m_impl->logLock);
    Impl* impl = m_impl.get();
    m_impl->server->Get(
        path, [impl, delayMs, bytes = std::move(bytes)](const httplib::Request&, httplib::Response& response) {
            const int running = ++impl->slowRunning;
            int seen = impl->slowMax.load();
            // Raises the maximum without a lock. A failed exchange reloads the seen value: a
            // handler with running 2 that finds 3 already stored leaves the loop and does not
            // lower it.
            while (running > seen && !impl->slowMax.compare_exchange_weak(seen, running)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            --impl->slowRunning;
            response.set_content(bytes, kBinary);
        });
}

void HttpTestServer::AddHeldFile(const std::string& path, std::string bytes, std::shared_future<void> release,
                                 std::string contentType) {
    const std::lock_guard routes(m_impl->logLock);
    m_impl->server->Get(path, [release, bytes = std::move(bytes), contentType = std::move(contentType)](
                                  const httplib::Request&, httplib::Response& response) {
        // A shared future lets several requests wait for one release. After a minute the reply
        // goes out anyway, so a test that never releases it cannot block the server's shutdown for
        // ever.
        release.wait_for(std::chrono::minutes(1));
        response.set_content(bytes, contentType);
    });
}

// Answers POST only. An unknown name is still a 200 reply, with the DNS error inside the message;
// 400 is for a query that cannot be parsed. The stall comes before either, and the bodies of these
// requests are not added to the log.
void HttpTestServer::EnableDoH(DnsTable table, int stallMs) {
    const std::lock_guard routes(m_impl->logLock);
    auto answer = [table, stallMs](const std::string& query, httplib::Response& response) {
        if (stallMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        const std::string reply = BuildDnsAnswer(query, table);
        if (reply.empty()) {
            response.status = 400;
            return;
        }
        response.set_content(reply, "application/dns-message");
    };
    m_impl->server->Post("/dns-query", [answer](const httplib::Request& request, httplib::Response& response) {
        answer(request.body, response);
    });
}

// Names are compared without regard to case, as HTTP requires, and the first match counts. A
// missing header and an empty one both give an empty string; HasHeader tells them apart.
std::string RequestRecord::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

bool RequestRecord::HasHeader(const std::string& name) const {
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

// Returns a copy made under the lock, so the caller can walk through it while new requests are
// logged.
std::vector<RequestRecord> HttpTestServer::Requests() const {
    std::lock_guard guard(m_impl->logLock);
    return m_impl->log;
}

// Counts requests of every method, and the path must match exactly.
int HttpTestServer::CountRequests(const std::string& path) const {
    std::lock_guard guard(m_impl->logLock);
    int count = 0;
    for (const auto& record : m_impl->log)
        count += record.path == path ? 1 : 0;
    return count;
}

int HttpTestServer::MaxConcurrentSlow() const {
    return m_impl->slowMax;
}

} // namespace testsupport
