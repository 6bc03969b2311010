#pragma once
// What every libcurl transfer of the process shares: libcurl's global initialisation, a share handle with one
// DNS cache, and the per-host memory of DNS-over-HTTPS pre-resolution.
#include <curl/curl.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace net {

// A URL split with libcurl's URL interface.
struct UrlParseInfo {
    std::string text; // as passed in
    std::string url;  // as libcurl rebuilds it
    std::string scheme;
    std::string host;
    std::string path;
};

// No value for an empty text or one libcurl cannot parse; a text without a scheme gets https.
std::optional<UrlParseInfo> UrlParse(const std::string& text);

class CurlGlobal {
public:
    // Time-out class of one pre-resolution request.
    enum class Timeout { Short, Long };
    // Pre-resolution state of a host.
    enum DohState { Unknown = 0, Resolving = 1, Failed = 2, Resolved = 3 };

    static CurlGlobal& Instance();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;

    // Start-up: clean up, initialise libcurl with every feature and create the share handle. Returns whether
    // libcurl's initialisation succeeded; without a share handle transfers simply use their own DNS caches.
    bool Init();
    // Joins the retry threads, releases the share handle and cleans libcurl's global state up.
    void Cleanup();

    // True when transfers to `host` should resolve it through DNS-over-HTTPS. The first call for a host makes a
    // header-only request to it through the resolver; later calls answer from the remembered state.
    bool EnsureDoH(const std::string& host);
    bool ResolveDoH(const std::string& host);
    // One header-only request to `host` (a bare host, taken as http://host/) resolved through DNS-over-HTTPS
    // into the shared cache. Returns libcurl's result code.
    int fetchDoH(const std::string& host, Timeout timeout, bool verbose);

    CURLSH* ShareHandle() const { return m_share; }
    int StateOf(const std::string& host);

    // The HTTPS address of the DNS-over-HTTPS resolver (path "/dns-query").
    void SetDohResolverUrl(std::string url);
    std::string DohResolverUrl() const;
    // CA bundle used to verify the resolver and the pre-resolved hosts; empty means libcurl's default bundle.
    void SetCaFile(std::string path);
    std::string CaFile() const;
    // Seconds of the two time-out classes (connect, whole request); Short 5/10 and Long 10/30 by default.
    void SetTimeouts(int shortConnect, int shortTotal, int longConnect, int longTotal);

private:
    CurlGlobal() = default;
    void RetryDoH(std::string host);
    void SetState(const std::string& host, int state);

    bool m_initialised = false;
    std::mutex m_dohLock;
    std::vector<std::thread> m_retryThreads;
    std::map<std::string, int> m_states;
    CURLSH* m_share = nullptr;
    std::mutex m_shareLock;

    mutable std::mutex m_settingsLock;
    std::string m_dohResolverUrl = "https://dns.alidns.com/dns-query";
    std::string m_caFile;
    int m_shortConnect = 5, m_shortTotal = 10, m_longConnect = 10, m_longTotal = 30;
};

} // namespace net
