#include "net/Https.h"

#include "net/CurlGlobal.h"

#include <curl/curl.h>

namespace {

constexpr int kDefaultConnectSeconds = 10;
constexpr int kDefaultTotalSeconds = 30;

// Removes blanks from one end unless that would leave nothing.
std::string TrimBlanksKeepingBlankOnly(const std::string& text, bool fromLeft) {
    if (fromLeft) {
        auto pos = text.find_first_not_of(' ');
        return pos == std::string::npos ? text : text.substr(pos);
    }
    auto pos = text.find_last_not_of(' ');
    return pos == std::string::npos ? text : text.substr(0, pos + 1);
}

struct EasyHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        if (headers)
            curl_slist_free_all(headers);
        if (handle)
            curl_easy_cleanup(handle);
    }
};

} // namespace

CHttps::CHttps(std::string baseUrl) : m_baseUrl(std::move(baseUrl)) {}

void CHttps::SetTimeouts(int connectSeconds, int totalSeconds) {
    m_connectTimeout = connectSeconds;
    m_totalTimeout = totalSeconds;
}

CHttps::ResponsePtr CHttps::Get(const std::string& path) {
    m_path = path;
    return Perform(false);
}

CHttps::ResponsePtr CHttps::Get() {
    return Perform(false);
}

CHttps::ResponsePtr CHttps::Post(const std::string& path, const std::string& body) {
    m_body = body;
    m_path = path;
    return Perform(!m_body.empty());
}

CHttps::ResponsePtr CHttps::Post(const std::string& body) {
    m_body = body;
    return Perform(!m_body.empty());
}

size_t CHttps::OnBody(char* data, size_t size, size_t count, void* response) {
    static_cast<Response*>(response)->body.append(data, size * count);
    return size * count;
}

size_t CHttps::OnHeader(char* data, size_t size, size_t count, void* response) {
    static_cast<Response*>(response)->rawHeaders.append(data, size * count);
    return size * count;
}

void CHttps::ParseHeaders(Response& response) {
    response.headers.clear();
    const std::string& raw = response.rawHeaders;
    size_t start = 0;
    for (size_t cr = raw.find('\r'); cr != std::string::npos; cr = raw.find('\r', start)) {
        std::string line = raw.substr(start, cr - start);
        start = cr + 1;
        if (start < raw.size() && raw[start] == '\n')
            ++start;
        auto colon = line.find(':');
        if (line.empty() || colon == std::string::npos || colon == 0 || line.back() == ':')
            continue;
        std::string name = TrimBlanksKeepingBlankOnly(line.substr(0, colon), false);
        response.headers[name] = TrimBlanksKeepingBlankOnly(line.substr(colon + 1), true);
    }
}

CHttps::ResponsePtr CHttps::Perform(bool post) {
    if (m_headers.empty()) {
        m_headers["Content-Type"] = "application/json";
        m_headers["accept"] = "*/*";
    }
    auto response = std::make_shared<Response>();
    EasyHandle easy;
    if (!easy.handle)
        return response;
    CURL* curl = easy.handle;

    std::string url = m_baseUrl + m_path;
    auto parsed = net::UrlParse(url);
    if (parsed && !parsed->url.empty())
        url = parsed->url;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only web requests: a setting naming another scheme fails instead of reaching a file or another service.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");

    for (const auto& [name, value] : m_headers) {
        if (value.empty() && !post)
            continue;
        easy.headers = curl_slist_append(easy.headers, (name + ":" + value).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    if (post)
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.c_str());

    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                     long(m_connectTimeout < 1 ? kDefaultConnectSeconds : m_connectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m_totalTimeout < 1 ? kDefaultTotalSeconds : m_totalTimeout));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    net::CurlGlobal& global = net::CurlGlobal::Instance();
    std::string caFile = global.CaFile();
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    std::string resolver;
    if (parsed && global.EnsureDoH(parsed->host)) {
        resolver = global.DohResolverUrl();
        curl_easy_setopt(curl, CURLOPT_DOH_URL, resolver.c_str());
        curl_easy_setopt(curl, CURLOPT_DOH_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_DOH_SSL_VERIFYHOST, 2L);
    }
    curl_easy_setopt(curl, CURLOPT_SHARE, global.ShareHandle());

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttps::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, response.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CHttps::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, response.get());

    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response->code = status >= 400 ? int(status) : int(result);
    ParseHeaders(*response);
    return response;
}
