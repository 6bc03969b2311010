/*
 * Finds the machine's public address and location and keeps the best answer in a state shared with
 * the lookup threads. Refresh first asks service 0 on the calling thread and races all three
 * services only when the stored answer is still incomplete. Each request passes through
 * DynUserInfoWorkThread, which copies its service address, fetches the reply without holding
 * infoLock, has ScanReply cut out the values and hands them to StoreIfBetter. A second lock,
 * m_raceLock, covers just the pointer to the current race, so StopRequests can replace that race
 * while a refresh is waiting on it.
 */
#include "net/DynUserInfoMgr.h"

#include "core/text/MaskedTexts.h"
#include "core/system/SpinLock.h"
#include "core/text/TextConv.h"
#include "core/web/LookupRace.h"
#include "net/CurlGlobal.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

// Every request holds its own reference through its parameter, so the state outlives the manager
// if need be. infoLock guards both the answer and the addresses.
struct DynUserInfoMgr::State {
    mutable SpinLock infoLock;
    DynUserInfo info;
    std::array<std::string, kServiceCount> serviceUrls;
};

DynUserInfoMgr& g_DynUserInfoMgr = *new DynUserInfoMgr;

namespace {

// The longest a first request to a new host waits for its DNS-over-HTTPS pre-resolution.
constexpr long kPreResolveSeconds = 10;

// keys[0] names the address, which a reply must have; the order of the others is the order in
// which ScanReply assigns them.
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

// May run several times for one body, so it appends. Returning less than the full byte count would
// make libcurl abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Seconds of one service request: timeoutMs / 1000, or 5 when that is below 1.
long RequestSeconds(int timeoutMs) {
    // Whole seconds, rounded down: 2500 gives 2, while 999 gives 0 and so becomes 5.
    const long seconds = timeoutMs / 1000;
    return seconds < 1 ? 5 : seconds;
}

// GET of one service address; the reply body, or nothing when the transfer failed.
bool FetchReply(const std::string& url, int timeoutMs, const std::atomic<bool>* giveUp, std::string& reply) {
    const long limitSeconds = RequestSeconds(timeoutMs);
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
    easy.StopWhen(giveUp);
    return easy.Perform() == CURLE_OK;
}

// Keeps the stored answer unless the new one is at least as complete in every location field.
void StoreIfBetter(DynUserInfoMgr::State& state, DynUserInfo&& fresh) {
    std::lock_guard guard(state.infoLock);
    DynUserInfo& stored = state.info;
    if (fresh.ip.empty())
        return;
    // The answer is replaced whole, so address and location come from the same reply. A stored
    // city and country are kept against a reply with just a country; a stored country gives way to
    // country and city. isp takes no part.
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

DynUserInfoMgr::DynUserInfoMgr() : m_state(std::make_shared<State>()), m_race(std::make_shared<web::LookupRace>()) {
    for (int i = 0; i < kServiceCount; ++i)
        m_state->serviceUrls[i] = Unmask(kMaskedAddressServices[i]);
}

DynUserInfoMgr::~DynUserInfoMgr() {
    StopRequests();
}

void DynUserInfoMgr::StopRequests() {
    std::shared_ptr<web::LookupRace> stopped;
    {
        std::lock_guard guard(m_raceLock);
        // Swapped under the lock but joined after it, so a new Refresh is not held up and gets the
        // fresh race.
        stopped = std::exchange(m_race, std::make_shared<web::LookupRace>());
    }
    stopped->GiveUpAndJoin();
}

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
        // For service 1, the reply "cip": "A", "cname": "B" gives values A and B; the space after
        // the colon must match exactly.
        std::string key = std::string("\"") + form.keys[k] + "\":" + form.separator + "\"";
        size_t at = reply.find(key);
        // A missing key ends the scan, leaving the later values empty even if the reply has them.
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
        // The single location text goes into country, which is enough for IsComplete.
        info.country = values[1];
    }
    out = std::move(info);
    return true;
}

int DynUserInfoWorkThread(DynUserInfoWorkParam* param) {
    // Takes ownership first, so the parameter is freed on every way out.
    std::unique_ptr<DynUserInfoWorkParam> owned(param);
    const int service = param->service % DynUserInfoMgr::kServiceCount;
    std::string url;
    {
        std::lock_guard guard(param->state->infoLock);
        url = param->state->serviceUrls[service];
    }
    std::string reply;
    DynUserInfo fresh;
    if (FetchReply(url, param->timeoutMs, param->giveUp, reply) && DynUserInfoMgr::ScanReply(service, reply, fresh))
        StoreIfBetter(*param->state, std::move(fresh));
    return 0;
}

bool DynUserInfoMgr::Refresh(int timeoutMs) {
    DynUserInfoWorkThread(new DynUserInfoWorkParam{m_state, 0, timeoutMs});
    if (IsStoredComplete(*m_state))
        return true;

    // The three services in parallel; the first one that completes the answer ends the wait. Requests that
    // are still running afterwards go on and may still improve the stored answer; the manager's race joins them.
    std::vector<web::LookupRace::Lookup> lookups;
    for (int service = 0; service < kServiceCount; ++service) {
        // Captures the shared state and not the manager.
        lookups.push_back([state = m_state, service, timeoutMs](const std::atomic<bool>& giveUp) {
            DynUserInfoWorkThread(new DynUserInfoWorkParam{state, service, timeoutMs, &giveUp});
            // Looks at the shared answer, not this lookup's own reply, so a failed request also
            // reports success once another has completed the answer.
            return IsStoredComplete(*state);
        });
    }
    // Each request has its own time-out; the bound adds what its DNS-over-HTTPS pre-resolution may take.
    const auto bound = std::chrono::seconds(RequestSeconds(timeoutMs) + kPreResolveSeconds);
    std::shared_ptr<web::LookupRace> race;
    {
        std::lock_guard guard(m_raceLock);
        race = m_race;
    }
    return race->Run(std::move(lookups), bound) >= 0;
}
