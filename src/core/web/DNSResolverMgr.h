#pragma once
// Host-name lookup that races the system resolver against a c-ares query to a fixed list of DNS servers, so a
// broken or hijacked system resolver does not hide a reachable host. The first address found for a host is
// cached for the life of the process and never replaced.
#include <memory>
#include <string>
#include <vector>

namespace web {
class LookupRace;
}

class DNSResolverMgr {
public:
    // The built-in public DNS servers raced against the system resolver.
    static std::vector<std::string> DefaultServers();

    // `servers` are "address" or "address:port" texts; `lookupBoundMs` bounds how long Resolve waits for the
    // two lookups (each lookup has its own time-outs as well).
    explicit DNSResolverMgr(std::vector<std::string> servers = DefaultServers(), int lookupBoundMs = 10000);
    // Waits for lookups still running: c-ares queries give up at their next wake-up, a system lookup cannot be interrupted and
    // ends within the system resolver's own time-out.
    virtual ~DNSResolverMgr();
    DNSResolverMgr(const DNSResolverMgr&) = delete;
    DNSResolverMgr& operator=(const DNSResolverMgr&) = delete;

    // Fills `address` with the dotted IPv4 address of `host` and returns true when either lookup found one.
    // Waits at most `lookupBoundMs` (the lookups' own time-outs may be shorter); a lookup still running then goes
    // on and may fill the cache later. Does not read the cache first; callers do.
    bool Resolve(const std::string& host, std::string& address);
    // The cached address of `host`, or empty.
    std::string FindCached(const std::string& host);

    // Which lookup of the race to run; public so the lookups can be tested on their own.
    enum class Method { DnsServers = 0, System = 1 };
    // One lookup, without the cache: the first IPv4 address text, or empty.
    std::string Lookup(const std::string& host, Method method) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    // Declared last: its threads are joined before the rest goes.
    std::unique_ptr<web::LookupRace> m_race;
};

// The process-wide resolver.
DNSResolverMgr& GetDNSResolverMgr();
