#pragma once
// Values that describe the machine, collected early in the start-up and then read by the builders of request
// parameters and tokens. A source that fails leaves its field empty (OsCode 0); nothing is reported.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MachineIdentityRecord {
    int OsCode = 0;                  // 0..8; a Linux machine reports as the newest Windows workstation (3)
    std::string DnsServers;          // IPv4 name servers joined with ","
    std::string MacText;             // "aa-bb-cc-dd-ee-ff" of one adapter
    std::string MacEncoded;          // Encode64 of MacText
    std::string DiskSerial;          // serial number of the first disk that reports one, leading blanks removed
    std::string DiskSerialEncoded;   // Encode64 of DiskSerial
    std::string CpuSignature;        // "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX": EAX, EBX, ECX of CPUID leaf 1, byte-wise
    std::string CpuSignatureEncoded; // Encode64 of CpuSignature
    std::string MachineGuid;         // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", per user, kept in the registry store
    // "(a,b),(c),()" for the three built-in hosts; filled by a background thread some time after the collection
    // (or never): empty until then.
    std::string KnownHostAddresses;
};

// A copy of the values collected last; empty texts and OsCode 0 before the first collection. Any thread; a
// collection running at the same time is seen whole or not at all.
MachineIdentityRecord GetMachineIdentity();

// Collects the values and replaces the ones held (the known host addresses stay until the background lookup
// stores new ones); starts that lookup on a thread and does not wait for it (the lookup of an earlier call is
// joined first). Called by the start-up
// before any request is built; calling it again collects again.
void CollectMachineInfo();
// Replaces every held value: for tests that need a machine with known values.
void SetMachineIdentity(MachineIdentityRecord record);
// Replaces the known host addresses of the held values.
void SetKnownHostAddresses(std::string text);

// The MAC text of one adapter (empty when none qualifies).
std::string GetMacAddresses();
// The serial number of the first disk device that has one.
std::string GetDiskSerials();
// The IPv4 name servers of the system, joined with ",".
std::wstring GetDnsServerList();
// Body of the host lookup thread: stores KnownHostAddresses.
void ResolveHiddenHosts();
// The per-user machine GUID, made and stored on first use.
std::string GetMachineGuid();
// The processor signature.
std::string GetCpuSignature();

// --- The pieces the collection is built from, open to tests with their own data. ---

struct NetworkAdapter {
    std::string name;
    std::vector<uint8_t> address;
    bool ethernet = false;
    bool hasGateway = false;
};
// The adapters of the system (link-level addresses in interface order, Ethernet type, default gateway).
std::vector<NetworkAdapter> ListNetworkAdapters();
// Three passes: adapters whose name holds one of the two preferred fragments, then Ethernet adapters with a
// gateway, then any adapter; an address that formats to the built-in no-address text counts as none.
std::string PickMacAddress(const std::vector<NetworkAdapter>& adapters);
// "nameserver" lines of a resolv.conf text that hold IPv4 addresses, joined with ",".
std::wstring DnsServersFromResolvConf(const std::string& text);
// The first readable "<dev>/device/serial" under a /sys/block-like folder, in name order, without its line end.
std::string DiskSerialFromSysBlock(const std::string& sysBlock);
// Tests replace the name resolution of the hidden hosts (a name -> its IPv4 texts); null restores the system one.
// A lookup still running with the old resolver is waited for first.
using HostAddressResolver = std::function<std::vector<std::string>(const std::string& host)>;
void SetHostAddressResolver(HostAddressResolver resolver);
