#include "ui/WebHostAllowList.h"

#include "core/text/StringUtil.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace {

struct UrlHandleFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed address, or empty when it has none.
std::string PartOf(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string value = text;
    curl_free(text);
    return value;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

} // namespace

std::string WebAddressHost(const std::string& url) {
    // Browsers read '\' as '/', parsers may not: such an address could name one host to us and another to
    // the page. Control characters and blanks have no place in an address either.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F || c == '\\')
            return {};
    }
    std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    const std::string scheme = Lower(PartOf(handle.get(), CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https")
        return {};
    if (!PartOf(handle.get(), CURLUPART_USER).empty() || !PartOf(handle.get(), CURLUPART_PASSWORD).empty())
        return {};
    return Lower(PartOf(handle.get(), CURLUPART_HOST));
}

bool WebHostAllowList::Add(const std::string& urlOrHost) {
    std::string text = urlOrHost;
    StrTrim(text, " \t\r\n");
    std::string host = WebAddressHost(text);
    if (host.empty() && text.find("://") == std::string::npos)
        host = WebAddressHost("http://" + text);
    if (host.empty())
        return false;
    if (std::find(m_hosts.begin(), m_hosts.end(), host) == m_hosts.end())
        m_hosts.push_back(host);
    return true;
}

int WebHostAllowList::AddList(const std::string& urls) {
    std::vector<std::string> entries;
    StrSplit(entries, ';', true, urls);
    int added = 0;
    for (const std::string& entry : entries)
        added += Add(entry) ? 1 : 0;
    return added;
}

bool WebHostAllowList::Allows(const std::string& url) const {
    const std::string host = WebAddressHost(url);
    return !host.empty() && std::find(m_hosts.begin(), m_hosts.end(), host) != m_hosts.end();
}
