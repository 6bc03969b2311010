#pragma once
// The one place that prepares a libcurl easy handle with the launcher's transfer rules: only http and https
// (also after redirects), the server's certificate and host name verified against the configured CA bundle,
// the process-wide DNS cache and DNS-over-HTTPS resolution when the network layer has installed them,
// time-outs and an optional user agent. Every transfer of the program (downloads, web requests, the
// public-address lookup, URL probing, DNS-over-HTTPS pre-resolution) starts from such a handle. A redirect from
// https is followed only to https.
#include <curl/curl.h>

#include <atomic>
#include <string>
#include <string_view>

namespace web {

// What one kind of transfer asks of its handle; the defaults are the strict ones.
struct CurlEasyRules {
    long connectTimeoutMs = 10000;
    long totalTimeoutSec = 0; // 0: no limit on the whole transfer
    // The transfer ends with libcurl's time-out (28) when fewer than lowSpeedLimit bytes per second arrive for
    // lowSpeedTimeSec seconds; 0 leaves this off.
    long lowSpeedLimit = 0;
    long lowSpeedTimeSec = 0;
    long maxRedirects = 0;   // 0: redirects are answers, not followed
    std::string userAgent;   // empty: none is sent
    std::string caFile;      // empty: the process-wide CA bundle (SetCurlCaFile), else libcurl's default
    bool useDnsHook = true;  // take the shared DNS cache and ask whether the host resolves through DoH
    std::string dohUrl;      // not empty: always resolve through this DNS-over-HTTPS resolver
    bool freshConnect = false;
};

// The process-wide DNS side of transfers, installed by the network layer at start-up (net::CurlGlobal).
class CurlDnsHook {
public:
    virtual ~CurlDnsHook() = default;
    // The share handle that carries the DNS cache, or null.
    virtual CURLSH* SharedDnsCache() = 0;
    // The DNS-over-HTTPS resolver address for transfers to `host`, or empty for the system resolver. May block
    // while the host is pre-resolved.
    virtual std::string DohUrlFor(const std::string& host) = 0;
};

// True when the address begins with "https://" (any letter case) and names more than that.
bool IsHttpsUrl(std::string_view url);
// Whether a transfer that reached `from` may follow a redirect to `to`: a redirect keeps the rule of the address
// it came from, so an https address leads only to https; an http one to http or https.
bool RedirectKeepsRule(std::string_view from, std::string_view to);

// Installs the hook (null removes it); it must stay valid until it is removed. Any thread.
void SetCurlDnsHook(CurlDnsHook* hook);
// The CA bundle that verifies servers when a transfer names none; empty means libcurl's default bundle.
void SetCurlCaFile(std::string path);
std::string CurlCaFile();

// One easy handle set up by the rules; released with the object. Further options (callbacks, body, headers)
// are the caller's.
class CurlEasy {
public:
    // `url` is given to libcurl as it stands; `host` (may be empty) is the name asked of the DNS hook.
    CurlEasy(const std::string& url, const std::string& host, const CurlEasyRules& rules);
    // Sets up `reused` (a handle the caller owns and keeps; null makes a new one as above) by the rules after
    // clearing every option it had. The handle keeps its open connections, so transfers one after another to
    // the same server go over one kept-alive connection. Only the caller's handle is left alive at the end.
    CurlEasy(CURL* reused, const std::string& url, const std::string& host, const CurlEasyRules& rules);
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    // The handle, or null when libcurl could not make one.
    CURL* get() const { return m_handle; }
    // CURLE_OK, or the first option libcurl refused (CURLE_FAILED_INIT without a handle); Perform returns it
    // without a transfer.
    CURLcode SetupResult() const { return m_setup; }
    // Ends the transfer (CURLE_ABORTED_BY_CALLBACK) once `*giveUp` is set; the flag must outlive the transfer.
    // For lookups whose answer nobody waits for any more.
    void StopWhen(const std::atomic<bool>* giveUp);
    // Runs the transfer on the calling thread; libcurl's result.
    CURLcode Perform();
    // The last HTTP status of the transfer (0 before one arrived).
    long ResponseCode() const;

private:
    void Setup(const std::string& host, const CurlEasyRules& rules);

    CURL* m_handle = nullptr;
    bool m_owned = true;
    CURLcode m_setup = CURLE_OK;
    // Texts libcurl keeps pointers to for the life of the handle.
    std::string m_url, m_caFile, m_dohUrl, m_userAgent;
};

} // namespace web
