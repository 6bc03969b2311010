/*
 * Finds a host's IPv4 address with two lookups, one through getaddrinfo and one through a c-ares
 * channel to a configured server list. Resolve hands both to the race; a lookup stores what it
 * finds in the shared cache, and Resolve takes its result from there, not from the lookups. The
 * lookups hold their own reference to the shared state, so one may finish after Resolve has
 * returned. Only the cache is locked: the server list and the wait bound are written in the
 * constructor and just read afterwards.
 */
#include "core/web/DNSResolverMgr.h"

#include "core/text/MaskedTexts.h"

#include "core/system/SpinLock.h"
#include "core/web/LookupRace.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/select.h>

#include <chrono>
#include <map>
#include <mutex>

namespace {

// Time-outs of one c-ares query: per try, and the number of tries per server.
constexpr int kAresTimeoutMs = 1500;
constexpr int kAresTries = 2;

struct AresLibrary {
    AresLibrary() { ok = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS; }
    ~AresLibrary() {
        if (ok)
            ares_library_cleanup();
    }
    bool ok = false;
};

// The static makes initialisation happen once, even with several threads arriving together. A
// failure is remembered too: AskDnsServers then returns empty at once and only the system resolver
// is left.
bool AresReady() {
    static AresLibrary library;
    return library.ok;
}

// Runs inside the c-ares calls made by AskDnsServers, on the same thread. The answer belongs to
// c-ares and is valid only during the call, so the address is copied out as text. On failure
// `*result` stays empty, which the callers read as not found.
void OnAresHost(void* arg, int status, int /*timeouts*/, hostent* answer) {
    auto* result = static_cast<std::string*>(arg);
    if (status != ARES_SUCCESS || !answer || answer->h_addrtype != AF_INET || !answer->h_addr_list)
        return;
    for (char** entry = answer->h_addr_list; *entry; ++entry) {
        char text[46] = {};
        if (ares_inet_ntop(AF_INET, *entry, text, sizeof(text)) && text[0]) {
            *result = text;
            return;
        }
    }
}

std::string AskSystemResolver(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return {};
    std::string result;
    for (addrinfo* item = list; item && result.empty(); item = item->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(item->ai_addr);
        if (item->ai_family == AF_INET && inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
            result = text;
    }
    freeaddrinfo(list);
    return result;
}

// A set `giveUp` ends the wait for the servers early.
std::string AskDnsServers(const std::string& host, const std::string& serverCsv,
                          const std::atomic<bool>* giveUp = nullptr) {
    if (!AresReady() || serverCsv.empty())
        return {};
    ares_options options{};
    options.timeout = kAresTimeoutMs;
    options.tries = kAresTries;
    ares_channel channel = nullptr;
    if (ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS)
        return {};
    std::string result;
    // A list c-ares cannot parse skips the query; the channel is still destroyed and the result
    // stays empty.
    if (ares_set_servers_ports_csv(channel, serverCsv.c_str()) == ARES_SUCCESS) {
        ares_gethostbyname(channel, host.c_str(), AF_INET, OnAresHost, &result);
        // The flag is tested only between waits, so a set flag takes effect when select next
        // returns, on socket activity or at the c-ares time-out.
        while (!(giveUp && *giveUp)) {
            fd_set readers, writers;
            FD_ZERO(&readers);
            FD_ZERO(&writers);
            // The count is the highest descriptor plus one, as select expects; 0 means no query is
            // pending, so the callback has already run.
            const int count = ares_fds(channel, &readers, &writers);
            if (count == 0)
                break;
            timeval wait{};
            timeval* timeout = ares_timeout(channel, nullptr, &wait);
            if (select(count, &readers, &writers, nullptr, timeout) < 0)
                break;
            // Needed after a select time-out as well, because this call is what retries or fails
            // overdue queries.
            ares_process(channel, &readers, &writers);
        }
    }
    // Destroying the channel ends a query still open, which calls the callback with a failure status.
    ares_destroy(channel);
    return result;
}

} // namespace

struct DNSResolverMgr::Shared {
    std::map<std::string, std::string> cache;
    SpinLock cacheLock;
    std::string serverCsv;
    int lookupBoundMs = 0;

    void Store(const std::string& host, const std::string& address) {
        if (host.empty() || address.empty())
            return;
        std::lock_guard guard(cacheLock);
        // Indexing creates an empty entry for a new host, and only an empty entry is filled. If
        // one lookup stores A and the other then finds B, the entry stays A. As empty addresses
        // are turned away above, an empty result from Find means the host is unknown.
        auto& entry = cache[host];
        if (entry.empty())
            entry = address;
    }
    std::string Find(const std::string& host) {
        std::lock_guard guard(cacheLock);
        auto found = cache.find(host);
        return found == cache.end() ? std::string() : found->second;
    }
};

std::vector<std::string> DNSResolverMgr::DefaultServers() {
    // The built-in servers are kept masked in the program, like its other fixed addresses.
    std::vector<std::string> servers;
    for (const MaskedText& server : kMaskedDnsServers)
        servers.push_back(Unmask(server));
    return servers;
}

DNSResolverMgr::DNSResolverMgr(std::vector<std::string> servers, int lookupBoundMs)
    : m_shared(std::make_shared<Shared>()), m_race(std::make_unique<web::LookupRace>()) {
    // Joins the servers with commas: "a" and "b:53" become "a,b:53". No servers give an empty
    // text, which disables the c-ares lookup.
    for (const auto& server : servers)
        m_shared->serverCsv += (m_shared->serverCsv.empty() ? "" : ",") + server;
    m_shared->lookupBoundMs = lookupBoundMs;
    // Initialising c-ares here also completes its static before a static resolver's constructor
    // ends, so at exit the library is cleaned up after that resolver is destroyed.
    AresReady();
}

// Lookup threads still running are told to give up and joined by the race.
DNSResolverMgr::~DNSResolverMgr() = default;

std::string DNSResolverMgr::Lookup(const std::string& host, Method method) const {
    if (host.empty())
        return {};
    // No give-up flag is passed, so a server query runs until it is answered or c-ares' own tries
    // are used up.
    return method == Method::System ? AskSystemResolver(host) : AskDnsServers(host, m_shared->serverCsv);
}

std::string DNSResolverMgr::FindCached(const std::string& host) {
    return m_shared->Find(host);
}

bool DNSResolverMgr::Resolve(const std::string& host, std::string& address) {
    address.clear();
    if (host.empty())
        return false;
    std::vector<web::LookupRace::Lookup> lookups;
    for (Method method : {Method::DnsServers, Method::System}) {
        // `host` is captured by value because the lookup may outlive this call and the caller's
        // string. The address is stored before true is returned, so a lookup that reports success
        // already has its host in the cache.
        lookups.push_back([shared = m_shared, host, method](const std::atomic<bool>& giveUp) {
            const std::string found = method == Method::System ? AskSystemResolver(host)
                                                               : AskDnsServers(host, shared->serverCsv, &giveUp);
            shared->Store(host, found);
            return !found.empty();
        });
    }
    // Waits until an answer is cached, both lookups have ended, or the bound has passed; a lookup still running
    // afterwards may fill the cache later.
    m_race->Run(std::move(lookups), std::chrono::milliseconds(m_shared->lookupBoundMs));
    // A host cached by an earlier call therefore succeeds even when both lookups fail now, and
    // keeps its earlier address if they find a different one.
    address = m_shared->Find(host);
    return !address.empty();
}

DNSResolverMgr& GetDNSResolverMgr() {
    static DNSResolverMgr instance;
    return instance;
}
