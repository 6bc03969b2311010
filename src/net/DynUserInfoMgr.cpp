#include "net/DynUserInfoMgr.h"

#include "core/text/MaskedTexts.h"
#include "core/system/SpinLock.h"
#include "core/text/TextConv.h"
#include "net/CurlGlobal.h"

#include <curl/curl.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

struct DynUserInfoMgr::State {
    mutable SpinLock infoLock;
    DynUserInfo info;
    std::array<std::string, kServiceCount> serviceUrls;
};

DynUserInfoMgr g_DynUserInfoMgr;

namespace {

struct ServiceForm {
    const char* keys[5];
    int keyCount;
    const char* separator; // between the key's ':' and the value's opening quote
};

const ServiceForm kForms[DynUserInfoMgr::kServiceCount] = {
    {{"ip", "country", "region", "city", "isp"}, 5, ""},
    {{"cip", "cname"}, 2, " "},
    {{"ip", "addr"}, 2, ""},
};

size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// GET of one service address; the reply body, or nothing when the transfer failed.
bool FetchReply(const std::string& url, int timeoutMs, std::string& reply) {
    long limitSeconds = timeoutMs / 1000;
    if (limitSeconds < 1)
        limitSeconds = 5;
    web::CurlEasyRules rules;
    rules.connectTimeoutMs = 5000;
    rules.totalTimeoutSec = limitSeconds;
    rules.maxRedirects = 3;
    const auto parsed = net::UrlParse(url);
    web::CurlEasy easy(url, parsed ? parsed->host : std::string(), rules);
    if (!easy.get())
        return false;
    curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply);
    return easy.Perform() == CURLE_OK;
}

// Keeps the stored answer unless the new one is at least as complete in every location field.
void StoreIfBetter(DynUserInfoMgr::State& state, DynUserInfo&& fresh) {
    std::lock_guard guard(state.infoLock);
    DynUserInfo& stored = state.info;
    if (fresh.ip.empty())
        return;
    bool keepsLocation = (stored.city.empty() || !fresh.city.empty()) &&
                         (stored.region.empty() || !fresh.region.empty()) &&
                         (stored.country.empty() || !fresh.country.empty());
    if (stored.ip.empty() || keepsLocation)
        stored = std::move(fresh);
}

bool IsStoredComplete(const DynUserInfoMgr::State& state) {
    std::lock_guard guard(state.infoLock);
    return state.info.IsComplete();
}

} // namespace

bool DynUserInfo::IsComplete() const {
    return !ip.empty() && (!city.empty() || !region.empty() || !country.empty());
}

DynUserInfoMgr::DynUserInfoMgr() : m_state(std::make_shared<State>()) {
    for (int i = 0; i < kServiceCount; ++i)
        m_state->serviceUrls[i] = Unmask(kMaskedAddressServices[i]);
}

DynUserInfoMgr::~DynUserInfoMgr() = default;

void DynUserInfoMgr::SetServiceUrl(int index, std::string url) {
    if (index < 0 || index >= kServiceCount)
        return;
    std::lock_guard guard(m_state->infoLock);
    m_state->serviceUrls[index] = std::move(url);
}

std::string DynUserInfoMgr::ServiceUrl(int index) const {
    if (index < 0 || index >= kServiceCount)
        return {};
    std::lock_guard guard(m_state->infoLock);
    return m_state->serviceUrls[index];
}

DynUserInfo DynUserInfoMgr::GetInfo() const {
    std::lock_guard guard(m_state->infoLock);
    return m_state->info;
}

bool DynUserInfoMgr::ScanReply(int service, const std::string& reply, DynUserInfo& out) {
    const ServiceForm& form = kForms[service % kServiceCount];
    std::string values[5];
    for (int k = 0; k < form.keyCount; ++k) {
        std::string key = std::string("\"") + form.keys[k] + "\":" + form.separator + "\"";
        size_t at = reply.find(key);
        if (at == std::string::npos)
            break;
        size_t start = at + key.size();
        size_t end = reply.find('"', start);
        if (end != std::string::npos)
            values[k] = reply.substr(start, end - start);
    }
    if (values[0].empty())
        return false;
    DynUserInfo info;
    info.ip = values[0];
    if (service % kServiceCount == 0) {
        info.country = Utf8ToGb18030(values[1]);
        info.region = Utf8ToGb18030(values[2]);
        info.city = Utf8ToGb18030(values[3]);
        info.isp = Utf8ToGb18030(values[4]);
    } else {
        info.country = values[1];
    }
    out = std::move(info);
    return true;
}

int DynUserInfoWorkThread(DynUserInfoWorkParam* param) {
    std::unique_ptr<DynUserInfoWorkParam> owned(param);
    const int service = param->service % DynUserInfoMgr::kServiceCount;
    std::string url;
    {
        std::lock_guard guard(param->state->infoLock);
        url = param->state->serviceUrls[service];
    }
    std::string reply;
    DynUserInfo fresh;
    if (FetchReply(url, param->timeoutMs, reply) && DynUserInfoMgr::ScanReply(service, reply, fresh))
        StoreIfBetter(*param->state, std::move(fresh));
    return 0;
}

bool DynUserInfoMgr::Refresh(int timeoutMs) {
    DynUserInfoWorkThread(new DynUserInfoWorkParam{m_state, 0, timeoutMs});
    if (IsStoredComplete(*m_state))
        return true;

    // The three services in parallel; the first one that completes the answer ends the wait. Threads that
    // are still running afterwards finish on their own and may still improve the stored answer.
    struct Wait {
        std::mutex mutex;
        std::condition_variable ended;
        int endedCount = 0;
    };
    auto wait = std::make_shared<Wait>();
    int started = 0;
    for (int service = 0; service < kServiceCount; ++service) {
        auto* param = new DynUserInfoWorkParam{m_state, service, timeoutMs};
        try {
            std::thread([param, wait] {
                DynUserInfoWorkThread(param);
                std::lock_guard guard(wait->mutex);
                ++wait->endedCount;
                wait->ended.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            delete param;
            return false;
        }
        ++started;
    }
    std::unique_lock lock(wait->mutex);
    for (int seen = 0; seen < started;) {
        wait->ended.wait(lock, [&] { return wait->endedCount > seen; });
        seen = wait->endedCount;
        if (IsStoredComplete(*m_state))
            return true;
    }
    return false;
}
