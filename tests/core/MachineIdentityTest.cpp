/*
 * Checks the collected machine identity against a fake host resolver and a temporary configuration
 * folder, then the adapter, name-server and disk-serial helpers on literal input. The fixture
 * installs the resolver before each of its tests and takes it away afterwards. Its Collect helper
 * clears the known addresses, starts a collection and waits for the addresses to come back,
 * because they are filled in by another thread. The later tests hand text, adapter lists or a
 * made-up folder tree straight to the helpers, so they need no fixture.
 */
#include "core/system/MachineIdentity.h"
#include "core/system/RegistryValues.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextCodec.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

std::string Encoded(const std::string& text) {
    return Encode64(text.data(), text.size());
}

class MachineIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hidden hosts are never looked up on the network here.
        SetHostAddressResolver([](const std::string& host) -> std::vector<std::string> {
            // Hosts 0 and 2 get addresses and any other host falls through to the empty list, so
            // the expected text has an empty group in the middle.
            if (host == Unmask(kMaskedHiddenHosts[0]))
                return {"10.0.0.1", "10.0.0.2"};
            if (host == Unmask(kMaskedHiddenHosts[2]))
                return {"10.0.0.3"};
            return {};
        });
    }
    void TearDown() override { SetHostAddressResolver(nullptr); }

    // Collects and waits for the resolution thread, so that it never outlives the fake resolver.
    static MachineIdentityRecord Collect() {
        // Clearing the addresses first gives the wait its meaning: on a second call the result of
        // the first would end it at once. Unresolved hosts end it too, as their text is "(),(),()"
        // and not empty.
        SetKnownHostAddresses("");
        CollectMachineInfo();
        testsupport::WaitUntil([] { return !GetMachineIdentity().KnownHostAddresses.empty(); });
        return GetMachineIdentity();
    }

    testsupport::TempDir dir;
    // Must stay below dir: members are initialised in declaration order and this one reads
    // dir.path(). It is also destroyed first, while the folder still exists.
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
};

TEST_F(MachineIdentityTest, ValuesArePresentWellFormedAndStable) {
    MachineIdentityRecord id = Collect();
    EXPECT_EQ(id.OsCode, 3);
    // One bracketed group per hidden host, in the order of the host table, with commas both
    // between groups and inside them.
    EXPECT_EQ(id.KnownHostAddresses, "(10.0.0.1,10.0.0.2),(),(10.0.0.3)");
    // Braces, 32 upper-case hex digits and 4 hyphens make 38 characters, the size checked again at
    // the end of this test.
    EXPECT_TRUE(std::regex_match(id.MachineGuid,
                                 std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
        << id.MachineGuid;
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(std::regex_match(id.CpuSignature, std::regex(R"([0-9A-F]{4}(-[0-9A-F]{4}){5})"))) << id.CpuSignature;
#endif
    // A machine may have no adapter with a usable address, so an empty text is accepted; otherwise
    // the bytes are lower-case hex pairs joined by hyphens.
    if (!id.MacText.empty()) {
        EXPECT_TRUE(std::regex_match(id.MacText, std::regex(R"([0-9a-f]{2}(-[0-9a-f]{2})*)"))) << id.MacText;
    }
    EXPECT_EQ(id.MacEncoded, Encoded(id.MacText));
    EXPECT_EQ(id.CpuSignatureEncoded, Encoded(id.CpuSignature));
    // An empty serial must give an empty encoded field, so that case is spelled out instead of
    // going through Encoded.
    EXPECT_EQ(id.DiskSerialEncoded, id.DiskSerial.empty() ? "" : Encoded(id.DiskSerial));
    // The empty check has to come first, since front() on an empty string is undefined. Unlike the
    // result of DiskSerialFromSysBlock, the collected serial has no leading blank.
    EXPECT_TRUE(id.DiskSerial.empty() || id.DiskSerial.front() != ' ');

    // The order matters: the GUID is at index 4 and is read from there further down.
    const std::vector<std::string> first = {id.DnsServers,   id.MacText,     id.DiskSerial,
                                            id.CpuSignature, id.MachineGuid, id.KnownHostAddresses};
    id = Collect();
    const std::vector<std::string> second = {id.DnsServers,   id.MacText,     id.DiskSerial,
                                             id.CpuSignature, id.MachineGuid, id.KnownHostAddresses};
    EXPECT_EQ(first, second);

    // The GUID lives in the user's registry store: removing it makes the next collection create a new one.
    ASSERT_TRUE(
        DUzuRezareSetRegistryKey(UnmaskWide(kMaskedMachineGuidKeyPath), UnmaskWide(kMaskedMachineGuidValueName), L""));
    // The stored value is now empty text, which the collection has to treat like a GUID that was
    // never created.
    id = Collect();
    EXPECT_NE(id.MachineGuid, first[4]);
    EXPECT_EQ(id.MachineGuid.size(), 38u);
}

TEST_F(MachineIdentityTest, UnresolvedHostsGiveEmptyGroups) {
    // Replaces the fixture's resolver for this test. ResolveHiddenHosts is called directly and the
    // result read right after it, so the addresses must be in place when it returns.
    SetHostAddressResolver([](const std::string&) { return std::vector<std::string>{}; });
    ResolveHiddenHosts();
    EXPECT_EQ(GetMachineIdentity().KnownHostAddresses, "(),(),()");
}

// The two flags of an adapter are "is Ethernet" and "has a gateway", as the cases show. The choice
// goes through three stages, and a later stage counts only when the earlier ones find nothing.
TEST(MacAddressTest, PreferredNamesThenEthernetWithGatewayThenAny) {
    // Six zero bytes count as no address, like an empty list: such an adapter is passed over even
    // when its name is preferred.
    const std::vector<uint8_t> zero(6, 0);
    const std::vector<uint8_t> a = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const std::vector<uint8_t> b = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const std::vector<uint8_t> c = {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02};
    // The suffix makes the name longer than the masked fragment, so the match has to accept the
    // fragment as part of a name.
    const std::string preferred = Unmask(kMaskedAdapterFragmentA) + " 2";
    struct Case {
        const char* what;
        std::vector<NetworkAdapter> adapters;
        std::string mac;
    };
    // In the first case eth0 comes earlier and meets the Ethernet rule, yet the preferred adapter
    // wins without a gateway. In the third, eth0 lacks a gateway and eth1 is taken although it
    // comes later.
    const Case cases[] = {
        {"preferred name wins",
         {{"lo", zero, false, false}, {"eth0", a, true, true}, {preferred, b, true, false}},
         "aa-bb-cc-dd-ee-ff"},
        {"preferred but no address", {{preferred, zero, true, true}, {"eth0", a, true, true}}, "00-1a-2b-3c-4d-5e"},
        {"ethernet needs a gateway", {{"eth0", c, true, false}, {"eth1", a, true, true}}, "00-1a-2b-3c-4d-5e"},
        {"then any adapter", {{"lo", zero, false, false}, {"wlan0", c, false, true}}, "02-42-ac-11-00-02"},
        {"empty address skipped", {{"tun0", {}, false, true}, {"eth0", c, true, false}}, "02-42-ac-11-00-02"},
        {"nothing qualifies", {{"lo", zero, false, false}}, ""},
        {"no adapters", {}, ""},
    };
    for (const Case& t : cases)
        EXPECT_EQ(PickMacAddress(t.adapters), t.mac) << t.what;
}

// A line counts only if its first word is exactly "nameserver" and its address is IPv4. Blanks or
// tabs may separate the two, and a trailing blank is dropped.
TEST(DnsServersTest, Ipv4NameServersInOrder) {
    const struct {
        std::string conf;
        std::wstring servers;
    } cases[] = {
        {"# generated\nsearch lan\nnameserver 192.168.1.1\nnameserver ::1\nnameserver\t8.8.4.4 \noptions x\n",
         L"192.168.1.1,8.8.4.4"},
        {"nameserver fe80::1%eth0\n", L""},
        {"nameserverx 1.2.3.4\n# nameserver 5.6.7.8\n", L""},
        {"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DnsServersFromResolvConf(c.conf), c.servers) << c.conf;
}

TEST(DiskSerialTest, FirstDiskThatReportsASerial) {
    testsupport::TempDir sys;
    EXPECT_EQ(DiskSerialFromSysBlock((sys / "missing").string()), "");
    // A block device without a device folder, as loop devices are, is skipped.
    std::filesystem::create_directories(sys / "loop0");
    std::filesystem::create_directories(sys / "sda" / "device");
    // A serial file holding just a line end counts as no serial, so the search goes on to sdb.
    testsupport::WriteFile(sys / "sda" / "device" / "serial", "\n");
    std::filesystem::create_directories(sys / "sdb" / "device");
    testsupport::WriteFile(sys / "sdb" / "device" / "serial", "  WD-123\n");
    std::filesystem::create_directories(sys / "sdc" / "device");
    // Shows that the search stops at sdb. Directory iteration has no defined order, so this result
    // needs the disks to be taken in name order.
    testsupport::WriteFile(sys / "sdc" / "device" / "serial", "LATER");
    // The line end is cut but the leading blanks stay.
    EXPECT_EQ(DiskSerialFromSysBlock(sys.path().string()), "  WD-123");
}

} // namespace
