/*
 * Builds libcurl easy handles under one fixed set of transfer rules and runs them. Both
 * constructors end in Setup, which copies the texts into members, settles the resolver and then
 * sets options until libcurl refuses one; Perform returns that refusal instead of starting. The
 * DNS hook and the CA path are process-wide and are read while an object is constructed, so
 * changing them later affects only objects built afterwards. StopWhen has to be called between
 * construction and Perform.
 */
#include "core/web/CurlEasy.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace web {

namespace {

std::atomic<CurlDnsHook*> g_dnsHook{nullptr};

// The lock and the path are function-local statics, created at first use, so they work even when
// called during another file's static initialisation.
std::mutex& CaLock() {
    static std::mutex lock;
    return lock;
}
std::string& CaPath() {
    static std::string path;
    return path;
}

} // namespace

bool IsHttpsUrl(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool RedirectKeepsRule(std::string_view from, std::string_view to) {
    return !IsHttpsUrl(from) || IsHttpsUrl(to);
}

void SetCurlDnsHook(CurlDnsHook* hook) {
    g_dnsHook = hook;
}

void SetCurlCaFile(std::string path) {
    std::lock_guard guard(CaLock());
    CaPath() = std::move(path);
}

std::string CurlCaFile() {
    // The copy is made under the lock, so no caller holds a reference to a string another thread
    // may be replacing.
    std::lock_guard guard(CaLock());
    return CaPath();
}

CurlEasy::CurlEasy(const std::string& url, const std::string& host, const CurlEasyRules& rules)
    : m_handle(curl_easy_init()), m_url(url) {
    Setup(host, rules);
}

CurlEasy::CurlEasy(CURL* reused, const std::string& url, const std::string& host, const CurlEasyRules& rules)
    : m_handle(reused ? reused : curl_easy_init()), m_owned(reused == nullptr), m_url(url) {
    if (reused)
        curl_easy_reset(reused);
    Setup(host, rules);
}

void CurlEasy::Setup(const std::string& host, const CurlEasyRules& rules) {
    if (!m_handle) {
        m_setup = CURLE_FAILED_INIT;
        return;
    }
    m_caFile = rules.caFile.empty() ? CurlCaFile() : rules.caFile;
    m_userAgent = rules.userAgent;
    m_dohUrl = rules.dohUrl;
    CurlDnsHook* hook = rules.useDnsHook ? g_dnsHook.load() : nullptr;
    // A resolver named in the rules wins and the hook is not asked. Otherwise this call may block,
    // and the constructor with it.
    if (m_dohUrl.empty() && hook && !host.empty())
        m_dohUrl = hook->DohUrlFor(host);

    // Once one option fails the rest are skipped, so m_setup keeps the first error.
    // curl_easy_setopt is variadic and gets each value in its own type, which is why numbers must
    // be passed as long (1L, not 1).
    auto set = [this](CURLoption option, auto value) {
        if (m_setup == CURLE_OK)
            m_setup = curl_easy_setopt(m_handle, option, value);
    };
    set(CURLOPT_URL, m_url.c_str());
    // Only web transfers, also after redirects: an address from a setting or a server never reaches a file
    // or another kind of service. A redirect keeps the rule of its address: https is never followed to http.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(m_url) ? "https" : "http,https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.empty())
        set(CURLOPT_CAINFO, m_caFile.c_str());
    // Worker threads must never receive signals from libcurl's time-outs.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, rules.connectTimeoutMs);
    if (rules.totalTimeoutSec > 0)
        set(CURLOPT_TIMEOUT, rules.totalTimeoutSec);
    if (rules.lowSpeedLimit > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, rules.lowSpeedLimit);
        set(CURLOPT_LOW_SPEED_TIME, rules.lowSpeedTimeSec);
    }
    set(CURLOPT_FOLLOWLOCATION, rules.maxRedirects > 0 ? 1L : 0L);
    // A negative count acts like 0 and turns following off, although libcurl itself reads -1 as
    // unlimited.
    if (rules.maxRedirects > 0)
        set(CURLOPT_MAXREDIRS, rules.maxRedirects);
    if (!m_userAgent.empty())
        set(CURLOPT_USERAGENT, m_userAgent.c_str());
    if (rules.freshConnect)
        set(CURLOPT_FRESH_CONNECT, 1L);
    if (hook) {
        if (CURLSH* share = hook->SharedDnsCache())
            set(CURLOPT_SHARE, share);
    }
    // The resolver's certificate has its own pair of options; the two set above cover only the
    // transfer's server.
    if (!m_dohUrl.empty()) {
        set(CURLOPT_DOH_URL, m_dohUrl.c_str());
        set(CURLOPT_DOH_SSL_VERIFYPEER, 1L);
        set(CURLOPT_DOH_SSL_VERIFYHOST, 2L);
    }
}

CurlEasy::~CurlEasy() {
    if (!m_handle)
        return;
    if (m_owned)
        curl_easy_cleanup(m_handle);
    else
        curl_easy_reset(m_handle); // the caller's handle keeps no pointer into this transfer's callers

}

namespace {

// A non-zero return makes libcurl abort the transfer.
int StopWhenSet(void* giveUp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(giveUp)->load() ? 1 : 0;
}

} // namespace

void CurlEasy::StopWhen(const std::atomic<bool>* giveUp) {
    if (!m_handle || !giveUp)
        return;
    // Progress reporting is off by default, and libcurl never calls the function below until it is
    // switched on.
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, StopWhenSet);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, giveUp);
}

CURLcode CurlEasy::Perform() {
    if (m_setup != CURLE_OK)
        return m_setup;
    return curl_easy_perform(m_handle);
}

long CurlEasy::ResponseCode() const {
    long status = 0;
    if (m_handle)
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace web
