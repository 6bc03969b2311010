#pragma once
// Mirror lists: a ';'-separated text of URLs handed out one after the other, and a single URL whose host is
// looked up through the host resolver.
#include <string>
#include <vector>

// One URL and the IPv4 address of its host.
class UrlResolve {
public:
    explicit UrlResolve(std::string url = {});
    virtual ~UrlResolve() = default;

    // The IPv4 address text of the URL's host, or empty. A host that is already a dotted address is returned as
    // it stands; otherwise the resolver's cache is asked first and a lookup runs only when it has nothing. The
    // lookup waits as long as the resolver's own bound (DNSResolverMgr, 10 s by default), not a shorter wait
    // of its own: a caller that needs an answer sooner cannot have it here.
    std::string Resolve();

    std::string url;
    std::string host;
    std::string address;
};

// The URL without its "http://" or "https://" prefix and without everything from the first '/' on.
std::string SplitUrl(const std::string& url);
// SplitUrl, then cut at the first ':' (drops the port).
std::string UrlHostOf(const std::string& url);

// The address a page at `pageUrl` names with `reference`: a reference that begins with '/' or '.' (or "?") is
// resolved against the page's address (scheme, host and port kept); any other text is returned as it stands,
// as is the reference when the page's address cannot be parsed.
std::string ResolveUrlReference(const std::string& pageUrl, const std::string& reference);

// An ordered mirror list, used once from the start: empty entries are skipped and there is no wrap-around.
class MultiUrlCfg : public UrlResolve {
public:
    explicit MultiUrlCfg(std::string text = {});

    void SetList(const std::string& text);
    void Reset();
    // The next usable URL (trimmed), or empty when the list is exhausted.
    std::string Next();
    bool IsExhausted();
    // The entry that Next passed last, as stored (not trimmed), or empty.
    std::string Current();

    std::string listText;
    int cursor = 0;
    std::vector<std::string> entries;

private:
    void SplitIfNeeded();
    bool CursorInside() const;
};
