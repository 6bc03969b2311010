#pragma once
// One small HTTP or HTTPS request to a web service, answered whole in memory: status, body and headers.
// Meant for the JSON services (short answers); files go through the download engine instead. Names are resolved
// through the process-wide DNS cache of net::CurlGlobal, and servers are verified against its CA setting.
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

class CHttps {
public:
    struct Response {
        // -1 until a transfer ran; then libcurl's result (0 success, 1-101 failure) or an HTTP status >= 400.
        int code = -1;
        std::string body;
        std::map<std::string, std::string> headers;
        // Every header line libcurl delivered, status line included, with their CR LF.
        std::string rawHeaders;
    };
    using ResponsePtr = std::shared_ptr<Response>;

    explicit CHttps(std::string baseUrl);

    ResponsePtr Get(const std::string& path);
    ResponsePtr Get();
    // An empty body makes the request a GET of the stored path.
    ResponsePtr Post(const std::string& path, const std::string& body);
    ResponsePtr Post(const std::string& body);

    // libcurl write and header callbacks: append to the response given as user data.
    static size_t OnBody(char* data, size_t size, size_t count, void* response);
    static size_t OnHeader(char* data, size_t size, size_t count, void* response);
    // Fills the header map from the raw header text.
    static void ParseHeaders(Response& response);

    // Sent headers, by name; when empty at a request, a JSON content type and "accept: */*" are put in.
    std::map<std::string, std::string>& Headers() { return m_headers; }
    // Seconds; a value below 1 means 10 (connect) and 30 (whole transfer).
    void SetTimeouts(int connectSeconds, int totalSeconds);
    // Ends a running request (code 42, aborted) once `*giveUp` is set; the flag must outlive the requests.
    void StopWhen(const std::atomic<bool>* giveUp) { m_giveUp = giveUp; }

private:
    ResponsePtr Perform(bool post);

    std::string m_baseUrl;
    std::string m_path;
    std::map<std::string, std::string> m_headers;
    std::string m_body;
    int m_connectTimeout = 0;
    int m_totalTimeout = 0;
    const std::atomic<bool>* m_giveUp = nullptr;
};
