/*
 * Collects values that identify this machine (network adapter address, DNS servers, disk serial,
 * processor signature, a stored GUID) and keeps them in one shared record. CollectMachineInfo
 * gathers them on the calling thread, publishes the record in one step and then starts a
 * background thread that resolves a list of host names. That thread adds its result through
 * SetKnownHostAddresses, so a reader of GetMachineIdentity may see the record before the addresses
 * are in it. One lock guards the record and the resolver, a second one the thread object.
 */
#include "core/system/MachineIdentity.h"

#include "core/files/FileUtil.h"
#include "core/system/RegistryCache.h"
#include "core/system/RegistryValues.h"
#include "core/text/MaskedTexts.h"
#include "core/text/StringUtil.h"
#include "core/text/TextCodec.h"
#include "core/text/TextConv.h"

#include <algorithm>
#include <arpa/inet.h>
#include <dirent.h>
#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/random.h>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Windows newer than 8 reports version 6.2 to a program without a compatibility manifest: a workstation gives 3.
constexpr int kLinuxOsCode = 3;

// Everything the collection and the host lookup share. Never destroyed: a lookup still running while the
// process exits stores its result here and touches nothing else (an installed resolver is replaced only after
// the lookup that uses it has been joined).
struct IdentityState {
    std::mutex lock;
    MachineIdentityRecord record; // guarded by lock
    HostAddressResolver resolver; // guarded by lock; null: the system's resolution
    // Needs to be separate from lock: the lookup takes lock to read the resolver and to store its
    // result, so joining it while holding lock would wait forever.
    std::mutex lookupLock;        // guards lookup; never taken by the lookup itself
    std::thread lookup;           // the host lookup of the last collection
};

// Waits for the host lookup of the last collection. Lookup lock held.
void JoinLookup(IdentityState& state) {
    // A thread object that was never started or is already joined is not joinable, and calling
    // join on it would throw.
    if (state.lookup.joinable())
        state.lookup.join();
}

IdentityState& State() {
    // The static pointer is set once even when several threads arrive together. Leaving the object
    // alive also means no joinable std::thread is destroyed at exit, which would terminate the
    // program.
    static auto* state = new IdentityState;
    return *state;
}

// Two lower-case hex digits per byte joined by dashes: the bytes 0, 26, 43 give "00-1a-2b". No
// bytes give an empty text, which PickMacAddress treats as no address.
std::string FormatAddress(const std::vector<uint8_t>& address) {
    std::string text;
    for (size_t i = 0; i < address.size(); ++i) {
        if (i != 0)
            text += '-';
        text += fmt::format("{:02x}", address[i]);
    }
    return text;
}

std::string ReadSmallFile(const std::string& path) {
    return ReadFileToString(Utf8ToWide(path), kSmallFileLimit);
}

// Interfaces that carry the default route (destination 0) in /proc/net/route.
std::set<std::string> InterfacesWithGateway() {
    std::set<std::string> names;
    std::istringstream table(ReadSmallFile("/proc/net/route"));
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        // The table writes addresses as eight hex digits, so they can be compared as text. A
        // default route whose gateway is all zeros leads straight onto the link without a router
        // and is not counted.
        if (fields >> name >> destination >> gateway && destination == "00000000" && gateway != "00000000")
            names.insert(name);
    }
    return names;
}

std::vector<std::string> SystemResolve(const std::string& host) {
    std::vector<std::string> addresses;
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid. Fixing the socket
    // type keeps the same address from being listed once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0)
        return addresses;
    for (addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            addresses.push_back(text);
    }
    freeaddrinfo(result);
    return addresses;
}

std::string CreateGuidText() {
    uint8_t bytes[16];
    // A short or failed read gives an empty text rather than a GUID made of partly unset bytes;
    // GetMachineGuid then stores nothing.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return {};
    // A random (version 4) GUID, as the system's GUID maker gives.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, the variant mark: 0xFF becomes 0xBF. The line before puts the
    // version 4 into the upper half of byte 6, so 0xAB becomes 0x4B.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    // Built by shifts, so the text does not depend on the byte order of the processor: 12 34 56 78
    // prints as 12345678.
    const uint32_t data1 =
        (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    const unsigned data2 = (unsigned{bytes[4]} << 8) | bytes[5];
    const unsigned data3 = (unsigned{bytes[6]} << 8) | bytes[7];
    return fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}", data1, data2,
                       data3, bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
}

} // namespace

// Returns a copy, so the caller can use it without the lock and does not see later changes.
MachineIdentityRecord GetMachineIdentity() {
    std::lock_guard lock(State().lock);
    return State().record;
}

// Replaces the whole record, the known host addresses included; use SetKnownHostAddresses to
// change only those.
void SetMachineIdentity(MachineIdentityRecord record) {
    std::lock_guard lock(State().lock);
    State().record = std::move(record);
}

void SetKnownHostAddresses(std::string text) {
    std::lock_guard lock(State().lock);
    State().record.KnownHostAddresses = std::move(text);
}

std::vector<NetworkAdapter> ListNetworkAdapters() {
    std::vector<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    const std::set<std::string> gateways = InterfacesWithGateway();
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface has one entry per address, and the packet entry is the one that carries the
        // hardware address. Taking only that kind avoids listing an interface again for its IP
        // addresses. An entry may have no address at all, hence the null check first.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        NetworkAdapter adapter;
        adapter.name = entry->ifa_name;
        // The reported length can exceed the array in the structure: a 20-byte InfiniBand address
        // is cut to the 8 bytes present, which keeps the copy inside the array.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        adapter.address.assign(link->sll_addr, link->sll_addr + length);
        adapter.ethernet = link->sll_hatype == ARPHRD_ETHER;
        adapter.hasGateway = gateways.count(adapter.name) != 0;
        adapters.push_back(std::move(adapter));
    }
    freeifaddrs(list);
    return adapters;
}

// Chooses one address in three passes of falling preference, each in list order: adapters whose
// name contains one of two fragments, then Ethernet adapters with a default gateway, then any
// adapter. If no name matches and the list holds an Ethernet adapter without a gateway followed by
// one with a gateway, the second wins. The result is empty when no adapter has a usable address.
std::string PickMacAddress(const std::vector<NetworkAdapter>& adapters) {
    const std::string none = Unmask(kMaskedNoAddressMac);
    const std::string fragmentA = Unmask(kMaskedAdapterFragmentA);
    const std::string fragmentB = Unmask(kMaskedAdapterFragmentB);
    // Maps the text that stands for no address to an empty one, so each pass needs a single test
    // and moves on to the next adapter.
    auto format = [&](const NetworkAdapter& adapter) {
        std::string text = FormatAddress(adapter.address);
        return text == none ? std::string() : text;
    };
    for (const NetworkAdapter& adapter : adapters) {
        if (adapter.name.find(fragmentA) == std::string::npos && adapter.name.find(fragmentB) == std::string::npos)
            continue;
        if (std::string text = format(adapter); !text.empty())
            return text;
    }
    for (const NetworkAdapter& adapter : adapters) {
        if (!adapter.ethernet || !adapter.hasGateway)
            continue;
        if (std::string text = format(adapter); !text.empty())
            return text;
    }
    for (const NetworkAdapter& adapter : adapters) {
        if (std::string text = format(adapter); !text.empty())
            return text;
    }
    return {};
}

std::string GetMacAddresses() {
    return PickMacAddress(ListNetworkAdapters());
}

std::wstring DnsServersFromResolvConf(const std::string& text) {
    std::wstring servers;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string keyword, address;
        in_addr parsed{};
        // Only IPv4 servers pass the parse; comments, other keywords and IPv6 addresses are
        // skipped. Each address is added with a comma behind it and the last comma is trimmed, so
        // two servers A and B give "A,B".
        if (fields >> keyword >> address && keyword == "nameserver" &&
            inet_pton(AF_INET, address.c_str(), &parsed) == 1)
            servers += Utf8ToWide(address) + L",";
    }
    return WStrTrimRight(servers, L",");
}

std::wstring GetDnsServerList() {
    return DnsServersFromResolvConf(ReadSmallFile("/etc/resolv.conf"));
}

std::string DiskSerialFromSysBlock(const std::string& sysBlock) {
    std::vector<std::string> devices;
    if (DIR* folder = opendir(sysBlock.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            // Leaves out "." and ".." along with hidden names.
            if (entry->d_name[0] != '.')
                devices.push_back(entry->d_name);
        }
        closedir(folder);
    }
    // readdir promises no order. Sorting makes the same disk win each time while the devices stay
    // the same: sda is tried before sdb, and the first one with a serial ends the search.
    std::sort(devices.begin(), devices.end());
    for (const std::string& device : devices) {
        std::string serial = ReadSmallFile(sysBlock + "/" + device + "/device/serial");
        // Cuts at the first zero byte; without one, find returns npos and the whole text is kept.
        // The line end is trimmed next, so a file holding only a newline counts as having no
        // serial.
        serial = serial.substr(0, serial.find('\0'));
        StrTrimRight(serial, "\r\n");
        if (!serial.empty())
            return serial;
    }
    return {};
}

std::string GetDiskSerials() {
    return DiskSerialFromSysBlock("/sys/block");
}

std::string GetCpuSignature() {
#if defined(__x86_64__) || defined(__i386__)
    // EBX holds the id of the processor that runs the query: hold the thread on one processor (the lowest it may
    // use) so that every collection reads the same value, and give the thread its old processors back after.
    cpu_set_t saved;
    CPU_ZERO(&saved);
    const bool pinned = [&] {
        // If the current set cannot be read, the thread is not moved and the query runs wherever
        // it is; EBX may then differ between collections.
        if (sched_getaffinity(0, sizeof saved, &saved) != 0)
            return false;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                return sched_setaffinity(0, sizeof one, &one) == 0;
            }
        }
        return false;
    }();
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 1 is the processor's signature and feature query; 0 comes back when the processor does
    // not offer it.
    const bool ok = __get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx) != 0;
    // Done before the failure return below, so the thread gets its processors back on both paths,
    // and only if it was really moved.
    if (pinned)
        sched_setaffinity(0, sizeof saved, &saved);
    if (!ok)
        return {};
    std::string text;
    int index = 0;
    // Prints twelve bytes, lowest byte of each register first, with a dash before every second
    // byte from index 2 on. An EAX of 0x000906EA starts the text with "EA06-0900-". The index runs
    // on across the registers, which gives six groups of four digits. EDX is not part of the text.
    for (unsigned reg : {eax, ebx, ecx}) {
        for (int shift = 0; shift < 32; shift += 8, ++index) {
            if (index >= 2 && index % 2 == 0)
                text += '-';
            text += fmt::format("{:02X}", (reg >> shift) & 0xFF);
        }
    }
    return text;
#else
    return {};
#endif
}

// Returns the stored GUID and makes one only when the stored text is missing or empty. The new
// text is handed over for storing under the same key path and value name, so that later calls can
// find it. If none can be made, the result is empty and nothing is stored.
std::string GetMachineGuid() {
    const std::wstring keyPath = UnmaskWide(kMaskedMachineGuidKeyPath);
    const std::wstring valueName = UnmaskWide(kMaskedMachineGuidValueName);
    std::wstring text;
    // The result of the read is not needed: text starts empty, and an empty text decides whether a
    // GUID is made.
    ReadRegistryString(HKEY_CURRENT_USER, keyPath, valueName, text);
    if (text.empty()) {
        text = Utf8ToWide(CreateGuidText());
        if (!text.empty())
            DUzuRezareSetRegistryKey(keyPath, valueName, text);
    }
    return WideToUtf8(text);
}

// Waits for a running lookup to end, which can take as long as its name resolution. The locks are
// taken in the order lookupLock, then lock; any new code that needs both must keep that order.
void SetHostAddressResolver(HostAddressResolver resolver) {
    std::lock_guard lookupGuard(State().lookupLock);
    JoinLookup(State());
    std::lock_guard lock(State().lock);
    State().resolver = std::move(resolver);
}

void ResolveHiddenHosts() {
    HostAddressResolver resolve;
    {
        std::lock_guard lock(State().lock);
        // Copies the resolver so that the slow name resolution runs without the lock and readers
        // of the record are not held up.
        resolve = State().resolver ? State().resolver : HostAddressResolver(SystemResolve);
    }
    std::string result;
    // Builds one bracketed group per host in list order, with empty brackets for a host without
    // addresses so that positions still match the list. A first host with A and B and a second
    // with none give "(A,B),()".
    for (const MaskedText& host : kMaskedHiddenHosts) {
        std::string group = "(";
        for (const std::string& address : resolve(Unmask(host)))
            group += address + ",";
        StrTrimRight(group, ",");
        result += group + "),";
    }
    SetKnownHostAddresses(StrTrimRight(result, ","));
}

// Gathers everything into a local record first, so files, registry and processor are queried
// without the lock and readers see either the old record or the complete new one. The calling
// thread can still be held up afterwards, while the lookup of an earlier collection is joined.
void CollectMachineInfo() {
    MachineIdentityRecord fresh;
    fresh.OsCode = kLinuxOsCode;
    fresh.DnsServers = WideToUtf8(GetDnsServerList());
    std::string mac = GetMacAddresses();
    fresh.MacText = StrTrimRight(mac, "\n");
    fresh.MacEncoded = Encode64(fresh.MacText.data(), fresh.MacText.size());
    std::string serial = GetDiskSerials();
    // Without a serial both disk fields keep their initial value; the other encoded fields are
    // filled even from an empty text.
    if (!serial.empty()) {
        fresh.DiskSerial = StrTrimLeft(serial, " ");
        fresh.DiskSerialEncoded = Encode64(fresh.DiskSerial.data(), fresh.DiskSerial.size());
    }
    fresh.CpuSignature = GetCpuSignature();
    fresh.CpuSignatureEncoded = Encode64(fresh.CpuSignature.data(), fresh.CpuSignature.size());
    fresh.MachineGuid = GetMachineGuid();
    {
        std::lock_guard lock(State().lock);
        // Keeps the addresses found by an earlier lookup until the new one replaces them. They are
        // taken under the same lock as the swap, because that earlier lookup may still be storing
        // its result.
        fresh.KnownHostAddresses = std::move(State().record.KnownHostAddresses);
        State().record = std::move(fresh);
    }
    // One lookup at a time, owned by the shared state: the one of an earlier collection is joined first.
    std::lock_guard lookupGuard(State().lookupLock);
    // The record lock is already released here, which the running lookup needs in order to finish.
    // The join must come before the assignment below: assigning to a joinable std::thread
    // terminates the program.
    JoinLookup(State());
    try {
        State().lookup = std::thread(ResolveHiddenHosts);
    } catch (const std::system_error&) {
        // The addresses stay empty, which every reader accepts.
    }
}
