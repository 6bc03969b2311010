/*
 * Runs one blocking request per call and gathers the answer in a shared Response. The Get and Post
 * forms store path and body in the object and end in Perform, which builds the URL and headers,
 * lets libcurl append the arriving bytes through two callbacks, then sets the code and parses the
 * headers. Path, body and headers stay stored for the next call, so one object can serve only one
 * request at a time.
 */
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

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() {
        if (list)
            curl_slist_free_all(list);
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

// libcurl may deliver a body in several pieces, hence the append. Returning any other count than
// it passed would make it abort the transfer.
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
        // A name that comes again replaces the earlier value. Names keep their case, so lookups
        // must match it.
        response.headers[name] = TrimBlanksKeepingBlankOnly(line.substr(colon + 1), true);
    }
}

CHttps::ResponsePtr CHttps::Perform(bool post) {
    // The defaults go in only while the map is empty: a caller who sets one header of its own gets
    // neither.
    if (m_headers.empty()) {
        m_headers["Content-Type"] = "application/json";
        m_headers["accept"] = "*/*";
    }
    auto response = std::make_shared<Response>();
    std::string url = m_baseUrl + m_path;
    auto parsed = net::UrlParse(url);
    if (parsed && !parsed->url.empty())
        url = parsed->url;
    web::CurlEasyRules rules;
    rules.connectTimeoutMs = 1000L * (m_connectTimeout < 1 ? kDefaultConnectSeconds : m_connectTimeout);
    rules.totalTimeoutSec = m_totalTimeout < 1 ? kDefaultTotalSeconds : m_totalTimeout;
    web::CurlEasy easy(url, parsed ? parsed->host : std::string(), rules);
    // Without a handle the code stays -1, which tells "not run" from libcurl's results.
    if (!easy.get())
        return response;
    CURL* curl = easy.get();
    easy.StopWhen(m_giveUp);

    HeaderList headers;
    for (const auto& [name, value] : m_headers) {
        if (value.empty() && !post)
            continue;
        headers.list = curl_slist_append(headers.list, (name + ":" + value).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    // libcurl keeps this pointer without copying, so m_body must not change until Perform returns.
    // Setting it also turns the request into a POST.
    if (post)
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttps::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, response.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CHttps::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, response.get());

    const CURLcode result = easy.Perform();
    const long status = easy.ResponseCode();
    // An HTTP error wins over libcurl's result: 404 gives 404, a completed 200 gives 0, a timeout
    // without an error status gives 28.
    response->code = status >= 400 ? int(status) : int(result);
    ParseHeaders(*response);
    return response;
}
