#pragma once
// What every libcurl transfer of the process shares: libcurl's global initialisation, a share handle with one
// DNS cache, and the per-host memory of DNS-over-HTTPS pre-resolution. The instance is the DNS hook of every
// easy handle built by web::CurlEasy, so all transfers use the shared cache and the pre-resolution.
#include "core/web/CurlEasy.h"

#include <curl/curl.h>

#include <atomic>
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

// The share handle's lock and unlock callbacks: they lock and unlock the std::mutex passed as user data,
// whatever the data kind and access mode.
void CurlShareLock(CURL* handle, curl_lock_data data, curl_lock_access access, void* user);
void CurlShareUnlock(CURL* handle, curl_lock_data data, void* user);

class CurlGlobal : public web::CurlDnsHook {
public:
    // Time-out class of one pre-resolution request.
    enum class Timeout { Short, Long };
    // Pre-resolution state of a host.
    enum DohState { Unknown = 0, Resolving = 1, Failed = 2, Resolved = 3 };

    static CurlGlobal& Instance();
    ~CurlGlobal() override;
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;

    // Start-up: ends an earlier start-up (Cleanup), initialises libcurl with every feature and creates the share
    // handle. Returns whether libcurl's initialisation succeeded; without a share handle transfers simply use
    // their own DNS caches.
    bool Init();
    // Ends everything that transfers (StopUrlChoosers, the public-address requests, StopHttpDownloadMgr, the
    // retry threads), releases the share handle and cleans libcurl's global state up.
    void Cleanup();

    // True when transfers to `host` should resolve it through DNS-over-HTTPS. The first call for a host makes a
    // header-only request to it through the resolver; later calls answer from the remembered state.
    bool EnsureDoH(const std::string& host);
    bool ResolveDoH(const std::string& host);
    // One header-only request to `host` (a bare host, taken as http://host/) resolved through DNS-over-HTTPS
    // into the shared cache. Returns libcurl's result code.
    int fetchDoH(const std::string& host, Timeout timeout, bool verbose);

    CURLSH* ShareHandle() const { return m_share; }
    // The DNS hook of web::CurlEasy: the share handle, and the resolver address when EnsureDoH says yes.
    CURLSH* SharedDnsCache() override { return m_share; }
    std::string DohUrlFor(const std::string& host) override;
    int StateOf(const std::string& host);

    // The HTTPS address of the DNS-over-HTTPS resolver (path "/dns-query").
    void SetDohResolverUrl(std::string url);
    std::string DohResolverUrl() const;
    // The process-wide CA bundle of every transfer (web::SetCurlCaFile); empty means libcurl's default bundle.
    void SetCaFile(std::string path);
    std::string CaFile() const;
    // Seconds of the two time-out classes (connect, whole request); Short 5/10 and Long 10/30 by default.
    void SetTimeouts(int shortConnect, int shortTotal, int longConnect, int longTotal);

private:
    CurlGlobal();
    void RetryDoH(std::string host);
    void SetState(const std::string& host, int state);

    bool m_initialised = false;
    std::mutex m_dohLock;
    std::atomic<bool> m_stopRetries{false}; // set by Cleanup: requests end, no retry starts
    std::vector<std::thread> m_retryThreads;
    std::map<std::string, int> m_states;
    CURLSH* m_share = nullptr;
    std::mutex m_shareLock;

    mutable std::mutex m_settingsLock;
    std::string m_dohResolverUrl = "https://dns.alidns.com/dns-query";
    int m_shortConnect = 5, m_shortTotal = 10, m_longConnect = 10, m_longTotal = 30;
};

// The application's libcurl start-up and shut-down as one object: Init on construction, Cleanup when it goes.
// The start-up code keeps one for the life of its start-up function.
class CurlStartup {
public:
    CurlStartup() : m_ok(CurlGlobal::Instance().Init()) {}
    ~CurlStartup() { CurlGlobal::Instance().Cleanup(); }
    CurlStartup(const CurlStartup&) = delete;
    CurlStartup& operator=(const CurlStartup&) = delete;
    // Whether libcurl's global initialisation succeeded.
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

} // namespace net
