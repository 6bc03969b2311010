/*
 * Starts and ends libcurl for the process, gives its transfers a shared DNS cache, and decides
 * host by host whether names are resolved through DNS over HTTPS (DoH). A host's first query runs
 * a short probe through the resolver and records the result, which later queries reuse. A probe
 * that times out is repeated on a background thread with longer limits, and the host uses the
 * system resolver meanwhile. Host states and retry threads share one lock, the resolver address
 * and time-outs another. Cleanup has to end all transfers and threads before it releases the share
 * and libcurl itself.
 */
#include "net/CurlGlobal.h"

#include "core/web/UrlProbe.h"
#include "net/DynUserInfoMgr.h"
#include "net/HttpDownloadMgr.h"
#include "platform/os/DebugOutput.h"

#include <fmt/format.h>

#include <memory>

namespace net {

namespace {

// libcurl does not end `data` with a zero, so the text is built from its length. The callback must
// return 0.
int curl_debug_callback(CURL*, curl_infotype type, char* data, size_t size, void*) {
    if (data && size != 0)
        OutputDebugStringA(
            fmt::format("[DOH][DEBUGFUNCTION] type:{} {}", static_cast<int>(type), std::string(data, size)));
    return 0;
}

// Lets every early return of UrlParse free the handle.
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// libcurl allocates the part, so it is copied and then released with curl_free. A part the URL
// lacks comes back as an empty string.
std::string UrlPart(CURLU* handle, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string result = text;
    curl_free(text);
    return result;
}

} // namespace

// One mutex covers every kind of shared data and both read and write access. `user` is the
// m_shareLock that Init registers.
void CurlShareLock(CURL*, curl_lock_data, curl_lock_access, void* user) {
    static_cast<std::mutex*>(user)->lock();
}
void CurlShareUnlock(CURL*, curl_lock_data, void* user) {
    static_cast<std::mutex*>(user)->unlock();
}

// Text without a scheme is accepted and read as https: "host/a" gives the scheme "https", the host
// "host" and the path "/a". Empty or unparsable text gives nullopt.
std::optional<UrlParseInfo> UrlParse(const std::string& text) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || text.empty())
        return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_DEFAULT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    UrlParseInfo info;
    info.text = text;
    info.scheme = UrlPart(handle.get(), CURLUPART_SCHEME);
    info.host = UrlPart(handle.get(), CURLUPART_HOST);
    info.path = UrlPart(handle.get(), CURLUPART_PATH);
    info.url = UrlPart(handle.get(), CURLUPART_URL);
    return info;
}

CurlGlobal& CurlGlobal::Instance() {
    static CurlGlobal instance;
    return instance;
}

namespace {

// Every program that links the network code has the DNS hook of its transfers in place from the start, also
// before (or without) the start-up's Init.
[[maybe_unused]] const bool kDnsHookInstalled = (CurlGlobal::Instance(), true);

} // namespace

CurlGlobal::CurlGlobal() {
    web::SetCurlDnsHook(this);
}

// The hook goes first, so no new transfer asks this object for a resolver while it is being taken
// down.
CurlGlobal::~CurlGlobal() {
    web::SetCurlDnsHook(nullptr);
    Cleanup();
}

// An empty result means that the host is to use the system resolver.
std::string CurlGlobal::DohUrlFor(const std::string& host) {
    return EnsureDoH(host) ? DohResolverUrl() : std::string();
}

bool CurlGlobal::Init() {
    // A second start-up first ends the first one; the first leaves the download engine and its options alone.
    if (m_initialised)
        Cleanup();
    // Must be cleared before any probe: while it is set, fetchDoH's transfers are told to stop and
    // ResolveDoH starts no retry.
    m_stopRetries = false;
    m_initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (!m_initialised)
        return false;
    // The share is optional. If it cannot be made or refuses an option, Init still succeeds and
    // m_share is not set.
    CURLSH* share = curl_share_init();
    if (share && curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, CurlShareLock) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, CurlShareUnlock) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_USERDATA, &m_shareLock) == CURLSHE_OK) {
        m_share = share;
    } else if (share) {
        curl_share_cleanup(share);
    }
    return true;
}

void CurlGlobal::Cleanup() {
    // Whatever transfers ends first: the web-page choosers, the public-address requests, the download engine,
    // then the DoH retries (told to give up, and no new one starts until the next Init).
    StopUrlChoosers();
    g_DynUserInfoMgr.StopRequests();
    StopHttpDownloadMgr();
    std::vector<std::thread> threads;
    {
        // The flag and the swap happen under the lock that ResolveDoH holds when it adds a thread,
        // so a retry is either in `threads` or not started. The joins come after the lock is
        // released, because RetryDoH needs it to store its result.
        std::lock_guard guard(m_dohLock);
        m_stopRetries = true;
        threads.swap(m_retryThreads);
    }
    for (auto& thread : threads)
        thread.join();
    // Only now has every thread joined above finished; the share must go before
    // curl_global_cleanup.
    if (m_share) {
        curl_share_cleanup(m_share);
        m_share = nullptr;
    }
    if (m_initialised) {
        m_initialised = false;
        curl_global_cleanup();
    }
}

int CurlGlobal::StateOf(const std::string& host) {
    std::lock_guard guard(m_dohLock);
    auto found = m_states.find(host);
    return found == m_states.end() ? Unknown : found->second;
}

void CurlGlobal::SetState(const std::string& host, int state) {
    std::lock_guard guard(m_dohLock);
    m_states[host] = state;
}

bool CurlGlobal::EnsureDoH(const std::string& host) {
    if (host.empty())
        return false;
    int state;
    {
        std::lock_guard guard(m_dohLock);
        // Enters a new host with the state 0, which has to equal Unknown for its first probe to
        // run.
        state = m_states[host];
    }
    // Resolving and Failed both give false, so callers neither wait for a running probe nor repeat
    // a failed one.
    if (state != Unknown)
        return state == Resolved;
    return ResolveDoH(host);
}

bool CurlGlobal::ResolveDoH(const std::string& host) {
    // Set before the probe, so that others asking for this host meanwhile get false at once.
    SetState(host, Resolving);
    const int result = fetchDoH(host, Timeout::Short, false);
    if (result == CURLE_OPERATION_TIMEDOUT) {
        // A slow resolver gets a second chance with longer time-outs in the background; until it answers the
        // host uses the system resolver.
        std::lock_guard guard(m_dohLock);
        if (!m_stopRetries)
            m_retryThreads.emplace_back(&CurlGlobal::RetryDoH, this, host);
        return false;
    }
    SetState(host, result == CURLE_OK ? Resolved : Failed);
    return result == CURLE_OK;
}

// Takes its own copy of the name, since it outlives the caller. The host stays in Resolving until
// this stores the final state.
void CurlGlobal::RetryDoH(std::string host) {
    const int result = fetchDoH(host, Timeout::Long, false);
    SetState(host, result == CURLE_OK ? Resolved : Failed);
}

int CurlGlobal::fetchDoH(const std::string& host, Timeout timeout, bool verbose) {
    web::CurlEasyRules rules;
    {
        // Copied out so the lock is not held during the network request. The connect limit is kept
        // in seconds and passed in milliseconds: 3 becomes 3000.
        std::lock_guard guard(m_settingsLock);
        rules.dohUrl = m_dohResolverUrl;
        rules.connectTimeoutMs = 1000L * (timeout == Timeout::Short ? m_shortConnect : m_longConnect);
        rules.totalTimeoutSec = timeout == Timeout::Short ? m_shortTotal : m_longTotal;
    }
    // The bare host name: libcurl takes it as http://host/.
    web::CurlEasy easy(host, host, rules);
    // Lets Cleanup cut a running probe short instead of waiting for its time-out.
    easy.StopWhen(&m_stopRetries);
    CURLcode code = easy.SetupResult();
    // Keeps the first error and skips the options after it. The request asks for no body, as only
    // the CURLcode matters.
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = curl_easy_setopt(easy.get(), option, value);
    };
    set(CURLOPT_NOBODY, 1L);
    if (verbose) {
        set(CURLOPT_VERBOSE, 1L);
        set(CURLOPT_DEBUGFUNCTION, curl_debug_callback);
    }
    if (code != CURLE_OK)
        return code;
    return easy.Perform();
}

void CurlGlobal::SetDohResolverUrl(std::string url) {
    std::lock_guard guard(m_settingsLock);
    m_dohResolverUrl = std::move(url);
}
std::string CurlGlobal::DohResolverUrl() const {
    std::lock_guard guard(m_settingsLock);
    return m_dohResolverUrl;
}
void CurlGlobal::SetCaFile(std::string path) {
    web::SetCurlCaFile(std::move(path));
}
std::string CurlGlobal::CaFile() const {
    return web::CurlCaFile();
}
// Times are in seconds; the first pair serves the first probe, the second the background retry.
// One lock covers all four, so a probe never mixes old and new values.
void CurlGlobal::SetTimeouts(int shortConnect, int shortTotal, int longConnect, int longTotal) {
    std::lock_guard guard(m_settingsLock);
    m_shortConnect = shortConnect;
    m_shortTotal = shortTotal;
    m_longConnect = longConnect;
    m_longTotal = longTotal;
}

} // namespace net
