#pragma once
// The hosts whose pages may use the launcher's script bridge: the operator's own web pages, as named by the
// settings and the server list. The windows fill it from those; the bridge asks it before giving a page
// `window.external`. Pages come over https; a host may serve them over http only where the operator named it
// with an http address.
#include <string>
#include <vector>

class WebHostAllowList {
public:
    // Adds the host of an address ("http://pay.example.com:8080/x" adds "pay.example.com"), or a bare host
    // name. An http address lets that host's pages come over http as well. False (nothing added) when no host
    // can be taken from the text.
    bool Add(const std::string& urlOrHost);
    // Adds the host of every entry of a ';'-separated address list; returns how many were added.
    int AddList(const std::string& urls);
    void Clear() {
        m_hosts.clear();
        m_httpHosts.clear();
    }

    // True when the address is https (or http, for a host added with an http address), carries no user name or
    // password, and its host equals one of the listed hosts (letter case ignored). Anything that does not parse
    // as such an address is refused.
    bool Allows(const std::string& url) const;

    const std::vector<std::string>& Hosts() const { return m_hosts; }

private:
    std::vector<std::string> m_hosts;
    std::vector<std::string> m_httpHosts;  // the listed hosts that were named by an http address
};

// The lower-case host of an http or https address, or empty when the text is not one (other schemes, user
// names, back slashes, control characters).
std::string WebAddressHost(const std::string& url);
