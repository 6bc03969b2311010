#pragma once
// An HTTP or HTTPS server on 127.0.0.1 for network tests and benchmarks: files from memory or generated on the
// fly (so large files never sit in memory), error statuses, redirect chains, gzip and chunked bodies, slow
// answers, a DNS-over-HTTPS endpoint and a log of every request. It runs until the object goes.
#include "support/DnsTestServer.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class TestCa;

// The deterministic content of generated files: byte `offset` of any generated file.
char PatternByte(int64_t offset);
std::string PatternBytes(int64_t offset, size_t count);
// True when the file holds exactly PatternBytes(0, size); reads it in pieces, so any size is fine.
bool FileHasPattern(const std::string& path, int64_t size);

struct RequestRecord {
    std::string method;
    std::string path;
    std::string acceptEncoding;
    std::string body;                                         // of requests to AddPostReply addresses
    std::vector<std::pair<std::string, std::string>> headers; // as received, in order

    // The first value of a header, its name compared ignoring case; empty when it was not sent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class HttpTestServer {
public:
    // With a CA the server speaks HTTPS with the CA's server certificate.
    explicit HttpTestServer(const TestCa* tls = nullptr);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const;
    // "http://127.0.0.1:port" + path (or https).
    std::string Url(const std::string& path) const;

    void AddFile(const std::string& path, std::string bytes);
    // PatternBytes(0, size), streamed in pieces.
    void AddGeneratedFile(const std::string& path, int64_t size);
    // POST requests answered with the bytes; the request body is kept in the log.
    void AddPostReply(const std::string& path, std::string bytes, const std::string& contentType);
    // A status with a small page as body (404, 500 ...).
    void AddStatus(const std::string& path, int status, std::string page);
    // `path` redirects through hops - 1 further addresses to `target` (an absolute URL or a path of this server).
    void AddRedirectChain(const std::string& path, int hops, const std::string& target);
    // How web servers answer a folder's address without its closing '/': a redirect to "path/", which shows the
    // folder's listing (Apache's Indexes, nginx's autoindex, Python's http.server) or is refused (403).
    enum class FolderAnswer { Listing, Refused };
    void AddFolder(const std::string& path, FolderAnswer answer);
    // The bytes gzip-compressed with "Content-Encoding: gzip".
    void AddGzipFile(const std::string& path, const std::string& bytes);
    // The bytes in chunked transfer encoding, without Content-Length.
    void AddChunkedFile(const std::string& path, const std::string& bytes);
    // PatternBytes without end, chunked, until the client goes away (or about a minute has passed).
    void AddEndlessFile(const std::string& path);
    // The bytes, answered only after `delayMs`; counts how many such answers run at the same time.
    void AddSlowFile(const std::string& path, std::string bytes, int delayMs);
    // The bytes, answered once `release` is ready (or its promise is gone), at most a minute later: a test holds
    // a download (or a page, with its content type) for as long as it looks at what the launcher shows meanwhile.
    void AddHeldFile(const std::string& path, std::string bytes, std::shared_future<void> release,
                     std::string contentType = "application/octet-stream");
    // POST "/dns-query" (RFC 8484) answering from the table; `stallMs` delays every answer.
    void EnableDoH(DnsTable table, int stallMs = 0);

    std::vector<RequestRecord> Requests() const;
    int CountRequests(const std::string& path) const;
    int MaxConcurrentSlow() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace testsupport
