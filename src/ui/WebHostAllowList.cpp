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

struct WebAddress {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case
};

// The scheme and host of an http or https address; both empty when the text is not one.
WebAddress ParseWebAddress(const std::string& url) {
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
    std::string host = Lower(PartOf(handle.get(), CURLUPART_HOST));
    if (host.empty())
        return {};
    return {scheme, std::move(host)};
}

void AddOnce(std::vector<std::string>& list, const std::string& entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
}

bool Holds(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

} // namespace

std::string WebAddressHost(const std::string& url) {
    return ParseWebAddress(url).host;
}

bool WebHostAllowList::Add(const std::string& urlOrHost) {
    std::string text = urlOrHost;
    StrTrim(text, " \t\r\n");
    WebAddress address = ParseWebAddress(text);
    // A bare host name allows https only.
    if (address.host.empty() && text.find("://") == std::string::npos)
        address = ParseWebAddress("https://" + text);
    if (address.host.empty())
        return false;
    AddOnce(m_hosts, address.host);
    if (address.scheme == "http")
        AddOnce(m_httpHosts, address.host);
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
    const WebAddress address = ParseWebAddress(url);
    if (address.host.empty() || !Holds(m_hosts, address.host))
        return false;
    return address.scheme == "https" || Holds(m_httpHosts, address.host);
}
