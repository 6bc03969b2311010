#include "net/CurlGlobal.h"

#include "platform/os/DebugOutput.h"

#include <fmt/format.h>

#include <memory>

namespace net {

namespace {

void CurlShareLock(CURL*, curl_lock_data, curl_lock_access, void* user) {
    static_cast<std::mutex*>(user)->lock();
}
void CurlShareUnlock(CURL*, curl_lock_data, void* user) {
    static_cast<std::mutex*>(user)->unlock();
}

int curl_debug_callback(CURL*, curl_infotype type, char* data, size_t size, void*) {
    if (data && size != 0)
        OutputDebugStringA(
            fmt::format("[DOH][DEBUGFUNCTION] type:{} {}", static_cast<int>(type), std::string(data, size)));
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::string UrlPart(CURLU* handle, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string result = text;
    curl_free(text);
    return result;
}

} // namespace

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

CurlGlobal::~CurlGlobal() {
    Cleanup();
}

bool CurlGlobal::Init() {
    Cleanup();
    m_initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (!m_initialised)
        return false;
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
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_dohLock);
        threads.swap(m_retryThreads);
    }
    for (auto& thread : threads)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else if (thread.joinable())
            thread.detach();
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
        state = m_states[host];
    }
    if (state != Unknown)
        return state == Resolved;
    return ResolveDoH(host);
}

bool CurlGlobal::ResolveDoH(const std::string& host) {
    SetState(host, Resolving);
    const int result = fetchDoH(host, Timeout::Short, false);
    if (result == CURLE_OPERATION_TIMEDOUT) {
        // A slow resolver gets a second chance with longer time-outs in the background; until it answers the
        // host uses the system resolver.
        std::lock_guard guard(m_dohLock);
        m_retryThreads.emplace_back(&CurlGlobal::RetryDoH, this, host);
        return false;
    }
    SetState(host, result == CURLE_OK ? Resolved : Failed);
    return result == CURLE_OK;
}

void CurlGlobal::RetryDoH(std::string host) {
    const int result = fetchDoH(host, Timeout::Long, false);
    SetState(host, result == CURLE_OK ? Resolved : Failed);
}

int CurlGlobal::fetchDoH(const std::string& host, Timeout timeout, bool verbose) {
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        return CURLE_FAILED_INIT;
    std::string resolver, caFile;
    long connectSec, totalSec;
    {
        std::lock_guard guard(m_settingsLock);
        resolver = m_dohResolverUrl;
        caFile = m_caFile;
        connectSec = timeout == Timeout::Short ? m_shortConnect : m_longConnect;
        totalSec = timeout == Timeout::Short ? m_shortTotal : m_longTotal;
    }
    CURL* h = handle.get();
    CURLcode code = curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    auto set = [&](auto option, auto value) {
        if (code == CURLE_OK)
            code = curl_easy_setopt(h, option, value);
    };
    if (verbose) {
        set(CURLOPT_VERBOSE, 1L);
        set(CURLOPT_DEBUGFUNCTION, curl_debug_callback);
    }
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_URL, host.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_DOH_SSL_VERIFYPEER, 1L);
    set(CURLOPT_DOH_SSL_VERIFYHOST, 2L);
    set(CURLOPT_DOH_URL, resolver.c_str());
    if (!caFile.empty())
        set(CURLOPT_CAINFO, caFile.c_str());
    set(CURLOPT_SHARE, m_share);
    set(CURLOPT_CONNECTTIMEOUT, connectSec);
    set(CURLOPT_TIMEOUT, totalSec);
    if (code != CURLE_OK)
        return code;
    return curl_easy_perform(h);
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
    std::lock_guard guard(m_settingsLock);
    m_caFile = std::move(path);
}
std::string CurlGlobal::CaFile() const {
    std::lock_guard guard(m_settingsLock);
    return m_caFile;
}
void CurlGlobal::SetTimeouts(int shortConnect, int shortTotal, int longConnect, int longTotal) {
    std::lock_guard guard(m_settingsLock);
    m_shortConnect = shortConnect;
    m_shortTotal = shortTotal;
    m_longConnect = longConnect;
    m_longTotal = longTotal;
}

} // namespace net
