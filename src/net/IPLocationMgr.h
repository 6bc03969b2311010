#pragma once
// The address-to-region table of the diagnostics: which kind of network an IPv4 address belongs to. Built once,
// on first use, from a small table compiled into the program (the reserved ranges every network knows).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class IPLocationMgr {
public:
    static IPLocationMgr& Instance();

    // Builds the table; later calls do nothing. Safe from any thread.
    void Load();
    // The region text (wide) of a dotted IPv4 address; empty when the table names none or the text is no address.
    std::wstring RegionOf(const std::string& address);

private:
    struct Range {
        uint32_t first;
        uint32_t last;
        const wchar_t* region;
    };
    std::once_flag m_loaded;
    std::vector<Range> m_ranges;
};
