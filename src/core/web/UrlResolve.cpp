/*
 * Cuts URLs down to their host, finds that host's IPv4 address, resolves relative references and
 * steps through mirror lists. UrlResolve takes the host with UrlHostOf and asks the shared
 * resolver. MultiUrlCfg splits its text on first use and moves a cursor forward through the
 * entries; SetList and Reset put it back at the start.
 */
#include "core/web/UrlResolve.h"

#include "core/web/DNSResolverMgr.h"
#include "core/text/StringUtil.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

UrlResolve::UrlResolve(std::string url) : url(std::move(url)) {}

std::string UrlResolve::Resolve() {
    address.clear();
    host = UrlHostOf(url);
    in_addr parsed{};
    // A literal address skips the resolver and is handed back through the return value alone; the
    // address field stays empty on this path.
    if (!host.empty() && inet_pton(AF_INET, host.c_str(), &parsed) == 1)
        return host;
    DNSResolverMgr& resolver = GetDNSResolverMgr();
    address = resolver.FindCached(host);
    if (address.empty())
        resolver.Resolve(host, address);
    return address;
}

std::string SplitUrl(const std::string& url) {
    std::string rest = url;
    // Both schemes the downloads use are cut, so an https mirror yields its host as well.
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::char_traits<char>::length(scheme);
        if (rest.size() >= length && strncasecmp(rest.c_str(), scheme, length) == 0) {
            rest.erase(0, length);
            break;
        }
    }
    const auto slash = rest.find('/');
    if (slash != std::string::npos)
        rest.erase(slash);
    return rest;
}

// With a port, "host:8080/list" becomes "host:8080" in SplitUrl and "host" here.
std::string UrlHostOf(const std::string& url) {
    std::string host = SplitUrl(url);
    const auto colon = host.find(':');
    if (colon != std::string::npos)
        host.erase(colon);
    return host;
}

std::string ResolveUrlReference(const std::string& pageUrl, const std::string& reference) {
    if (reference.empty() || (reference[0] != '/' && reference[0] != '.' && reference[0] != '?'))
        return reference;
    CURLU* handle = curl_url();
    if (!handle)
        return reference;
    std::string resolved = reference;
    char* text = nullptr;
    // Setting a relative address on a handle that holds the page's address resolves it.
    if (curl_url_set(handle, CURLUPART_URL, pageUrl.c_str(), CURLU_DEFAULT_SCHEME) == CURLUE_OK &&
        curl_url_set(handle, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
        resolved = text;
    }
    // The text is still null when an earlier step failed, which curl_free accepts.
    curl_free(text);
    curl_url_cleanup(handle);
    return resolved;
}

MultiUrlCfg::MultiUrlCfg(std::string text) : listText(std::move(text)) {}

void MultiUrlCfg::SplitIfNeeded() {
    // While entries exist they are kept, so a later direct change of listText needs Reset to take
    // effect.
    if (entries.empty() && !listText.empty()) {
        StrSplit(entries, ';', false, listText);
        cursor = 0;
    }
}

bool MultiUrlCfg::CursorInside() const {
    return !entries.empty() && cursor >= 0 && cursor < static_cast<int>(entries.size());
}

void MultiUrlCfg::SetList(const std::string& text) {
    listText = text;
    entries.clear();
    cursor = 0;
    SplitIfNeeded();
}

void MultiUrlCfg::Reset() {
    entries.clear();
    cursor = 0;
    SplitIfNeeded();
}

std::string MultiUrlCfg::Next() {
    SplitIfNeeded();
    while (CursorInside()) {
        // The cursor moves before the blank test, so blank entries are passed for good: "a; ;b"
        // gives "a", then "b" with the cursor at 3, then empty.
        std::string entry = entries[cursor++];
        StrTrim(entry, " \t\r\n");
        if (!entry.empty())
            return entry;
    }
    return {};
}

bool MultiUrlCfg::IsExhausted() {
    SplitIfNeeded();
    return !CursorInside();
}

std::string MultiUrlCfg::Current() {
    SplitIfNeeded();
    // The cursor stands one past the entry last handed out, so 0 means that Next has passed
    // nothing yet.
    const int last = cursor - 1;
    if (!entries.empty() && last >= 0 && last < static_cast<int>(entries.size()))
        return entries[last];
    return {};
}
