#pragma once
// A DNS responder on 127.0.0.1 (UDP) answering A queries from a fixed table, and the answer builder it shares
// with the DNS-over-HTTPS endpoint of the HTTP test server.
#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace testsupport {

// Host name (lower case) -> dotted IPv4 address.
using DnsTable = std::map<std::string, std::string>;

// The wire answer to a wire query: known names get their A record (other types get no answer), unknown names
// NXDOMAIN. Empty for a query that cannot be read.
std::string BuildDnsAnswer(const std::string& query, const DnsTable& table);

class DnsTestServer {
public:
    explicit DnsTestServer(DnsTable table);
    ~DnsTestServer();
    DnsTestServer(const DnsTestServer&) = delete;
    DnsTestServer& operator=(const DnsTestServer&) = delete;

    int port() const { return m_port; }
    // "127.0.0.1:port", the form the resolver takes its servers in.
    std::string address() const;
    int queryCount() const { return m_queries; }

private:
    void Serve();

    DnsTable m_table;
    int m_socket = -1;
    int m_port = 0;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<int> m_queries{0};
    std::thread m_thread;
};

} // namespace testsupport
