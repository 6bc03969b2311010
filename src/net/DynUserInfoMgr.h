#pragma once
// The machine's public IPv4 address and its location, asked from public address services over HTTPS and kept
// for the life of the process. The most complete answer wins; a stored location field is never lost.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace web {
class LookupRace;
}

// One answer. Texts are GB18030 (converted where a service answers in UTF-8).
struct DynUserInfo {
    std::string ip;
    std::string country;
    std::string region;
    std::string city;
    std::string isp;

    // An address and at least one of city, region, country.
    bool IsComplete() const;
};

class DynUserInfoMgr {
public:
    static constexpr int kServiceCount = 3;

    DynUserInfoMgr();
    virtual ~DynUserInfoMgr();
    DynUserInfoMgr(const DynUserInfoMgr&) = delete;
    DynUserInfoMgr& operator=(const DynUserInfoMgr&) = delete;

    // Asks the services until the stored answer is complete; true when it is complete at the end. Every
    // transfer is limited to timeoutMs / 1000 seconds (5 when that is below 1). Requests still running when the
    // answer is complete go on in the background until StopRequests, or until the manager goes.
    bool Refresh(int timeoutMs);
    // Tells the requests still running to give up and joins them; a later Refresh starts afresh. Called
    // before libcurl's global clean-up (net::CurlGlobal::Cleanup), which no transfer may outlive.
    void StopRequests();
    DynUserInfo GetInfo() const;

    // Address of service 0, 1 or 2; each index has its own reply form. Built-in addresses apply until set.
    void SetServiceUrl(int index, std::string url);
    std::string ServiceUrl(int index) const;

    // Reads one service's reply; false (and `out` untouched) when it names no address.
    static bool ScanReply(int service, const std::string& reply, DynUserInfo& out);

    // The state that lookup threads share with the manager.
    struct State;

private:
    std::shared_ptr<State> m_state;
    // The race of the current refreshes; StopRequests replaces it. A refresh holds its own reference, so a
    // race stopped under it stays valid until that refresh returns.
    std::mutex m_raceLock;
    std::shared_ptr<web::LookupRace> m_race;
};

// The one instance of the process. Never destroyed: libcurl's clean-up stops its requests, also when that
// clean-up runs while static objects go.
extern DynUserInfoMgr& g_DynUserInfoMgr;

// One request to one service (index modulo 3), storing a better answer. Owns and frees its parameter.
struct DynUserInfoWorkParam {
    std::shared_ptr<DynUserInfoMgr::State> state;
    int service = 0;
    int timeoutMs = 0;
    // When given and set, the request ends early.
    const std::atomic<bool>* giveUp = nullptr;
};
int DynUserInfoWorkThread(DynUserInfoWorkParam* param);
