// The round-trip tests of the game check: ICMP echoes to every game-server address of the loaded server list
// (three rounds, spread over a few threads), then to the two public web sites.
#include "diagnostics/ErrCheckMgr.h"

#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/IcmpPing.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

// What a sample is when no echo came back, or the address could not be probed at all.
constexpr int kNoAnswer = 1000;

} // namespace

int CErrCheckMgr::PingThreadCount(size_t addresses) {
    if (addresses <= 5)
        return 1;
    return addresses <= 14 ? 3 : 5;
}

int CErrCheckMgr::Echo(const std::string& address) {
    return m_context.echo ? m_context.echo(address) : IcmpPing(address);
}

unsigned CErrCheckMgr::PingServerThreadProc(CErrCheckMgr* manager) {
    if (manager)
        manager->PingServerThread();
    return 0;
}

unsigned CErrCheckMgr::PingHostThreadProc(CErrCheckMgr* manager) {
    if (manager)
        manager->PingHostWorker();
    return 0;
}

void CErrCheckMgr::RunPingThreads(int count, unsigned (*procedure)(CErrCheckMgr*)) {
    {
        std::lock_guard guard(m_PingLock);
        m_PingThreads.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            m_PingThreads.emplace_back(procedure, this);
    }
    // Every probe thread ends after its current echo (at most a second) once the check is stopped. Only this
    // thread changes the list, so it is walked without the lock the probe threads take.
    for (std::thread& thread : m_PingThreads)
        thread.join();
    std::lock_guard guard(m_PingLock);
    m_PingThreads.clear();
}

bool CErrCheckMgr::CheckServerSpeed(const ServerIpTable& addresses, int& fastest) {
    m_PingSamples.clear();
    // Ids in order, so the probe order and the report do not depend on the table's hashing.
    for (const auto& [id, text] : std::map<std::string, std::string>(addresses.begin(), addresses.end())) {
        std::vector<std::string> parts;
        StrSplit(parts, ';', true, text);
        for (const std::string& part : parts) {
            if (part.empty() || part == "0")
                continue;
            const std::string address = part.substr(0, part.find(':'));
            m_PingSamples.emplace(address, std::vector<int>(3, kNoAnswer));
        }
    }
    if (m_PingSamples.empty()) {
        PostLine(L"服务器列表为空,没有可检测的IP");
        return true;
    }
    m_PingRounds = 3;
    m_PingRound = 1;
    m_PingCursor = m_PingSamples.begin();
    RunPingThreads(PingThreadCount(m_PingSamples.size()), &CErrCheckMgr::PingServerThreadProc);

    fastest = kNoAnswer;
    for (const auto& [address, samples] : m_PingSamples)
        for (int sample : samples)
            fastest = std::min(fastest, sample);
    return true;
}

void CErrCheckMgr::PingServerThread() {
    for (;;) {
        std::map<std::string, std::vector<int>>::iterator entry;
        int round = 0;
        {
            std::lock_guard guard(m_PingLock);
            if (m_stopped)
                return;
            if (m_PingCursor == m_PingSamples.end()) {
                if (m_PingRound >= m_PingRounds)
                    return;
                m_PingCursor = m_PingSamples.begin();
                ++m_PingRound;
            }
            entry = m_PingCursor++;
            round = m_PingRound;
        }
        const std::string& address = entry->first;
        std::vector<std::string> parts;
        StrSplit(parts, '.', false, address);
        // Only a dotted four-part address is echoed; anything else keeps its "no answer" sample, so a host name
        // in the list never passes for a fast server.
        if (parts.size() != 4)
            continue;
        const int sample = Echo(address);
        entry->second[round - 1] = sample;
        const std::string shown = "*.*." + parts[2] + "." + parts[3];
        PostLine(fmt::format(L"{:<12}({}/{})测试: {}ms", Utf8ToWide(shown), round, m_PingRounds, sample));
    }
}

bool CErrCheckMgr::TestWebSites(int& slowest) {
    m_PingRounds = 3;
    m_PingSamples.clear();
    for (const std::string& site : m_context.webSites)
        m_PingSamples.emplace(site, std::vector<int>(3, kNoAnswer));
    m_PingCursor = m_PingSamples.begin();
    RunPingThreads(static_cast<int>(m_PingSamples.size()), &CErrCheckMgr::PingHostThreadProc);

    slowest = 0;
    for (const auto& [host, samples] : m_PingSamples)
        for (int sample : samples)
            slowest = std::max(slowest, sample);
    return true;
}

void CErrCheckMgr::PingHostWorker() {
    std::map<std::string, std::vector<int>>::iterator entry;
    {
        std::lock_guard guard(m_PingLock);
        if (m_stopped || m_PingCursor == m_PingSamples.end())
            return;
        entry = m_PingCursor++;
    }
    const std::string& host = entry->first;
    UrlResolve resolver(host);
    const std::string address = resolver.Resolve();
    if (address.empty()) {
        PostLine(Gb18030ToWide(host) + L"域名解析失败");
        return;
    }
    for (int k = 1; k <= m_PingRounds && !m_stopped; ++k) {
        entry->second[k - 1] = Echo(address);
        PostLine(fmt::format(L"{}[{}] ({}/{})测试: {}ms", Gb18030ToWide(host), Utf8ToWide(address), k, m_PingRounds,
                             entry->second[k - 1]));
    }
}
