/*
 * Looks an IPv4 address up in a fixed list of number ranges, which the first lookup builds under a
 * once flag and later ones only read.
 */
#include "net/IPLocationMgr.h"

#include <arpa/inet.h>

IPLocationMgr& IPLocationMgr::Instance() {
    static IPLocationMgr instance;
    return instance;
}

void IPLocationMgr::Load() {
    std::call_once(m_loaded, [this] {
        m_ranges = {
            {0x0A000000u, 0x0AFFFFFFu, L"局域网"},         // 10.0.0.0/8
            {0x64400000u, 0x647FFFFFu, L"运营商共享地址"}, // 100.64.0.0/10
            {0x7F000000u, 0x7FFFFFFFu, L"本机"},           // 127.0.0.0/8
            {0xA9FE0000u, 0xA9FEFFFFu, L"链路本地"},       // 169.254.0.0/16
            {0xAC100000u, 0xAC1FFFFFu, L"局域网"},         // 172.16.0.0/12
            {0xC0A80000u, 0xC0A8FFFFu, L"局域网"},         // 192.168.0.0/16
        };
    });
}

std::wstring IPLocationMgr::RegionOf(const std::string& address) {
    Load();
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return {};
    const uint32_t value = ntohl(parsed.s_addr);
    for (const Range& range : m_ranges)
        if (value >= range.first && value <= range.last)
            return range.region;
    return {};
}
