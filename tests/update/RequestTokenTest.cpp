/*
 * Checks the machine token that DecorateDownloadUrl appends to an address as the QZFlag parameter.
 * ScopedMachineIdentity puts fixed values in place of the machine's own, BuildPlainRequestToken
 * gives the expected text, and TokenOf turns a decorated address back into plain text for the
 * comparison. The last test runs a server list download through the engine and searches the log
 * for traces of the token.
 */
#include "EngineTestFixture.h"

#include "core/system/MachineIdentity.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextCipher.h"
#include "net/HttpClientOptions.h"
#include "support/OperatorSite.h"
#include "support/ScopedMachineIdentity.h"
#include "update/RequestToken.h"

namespace updatetest {
namespace {

// The token a server reads back from the parameter.
std::string TokenOf(const std::string& url) {
    const size_t at = url.find("&QZFlag=");
    EXPECT_NE(at, std::string::npos);
    // "&QZFlag=" is 8 characters long. Everything behind it is taken, so the parameter has to be
    // the last one in the address.
    std::string cipher = url.substr(at + 8);
    for (char& c : cipher) {
        // The address carries '_' for '+', because a '+' in a query is commonly read as a space.
        if (c == '_')
            c = '+';
    }
    // DecryptMarkedText expects a four-character marker in front, which the address leaves out.
    // Enciphering any text yields one to borrow.
    std::string marker;
    EncryptMarkedText("x", marker);
    std::string plain;
    EXPECT_TRUE(DecryptMarkedText(marker.substr(0, 4) + cipher, plain));
    return plain;
}

TEST(RequestToken, CarriesTheIdentityEncipheredWithoutPlusSigns) {
    const std::string separator = Unmask(kMaskedTokenSeparator);
    {
        // The enclosing block ends this identity before the next one is put in place.
        testsupport::ScopedMachineIdentity identity([](MachineIdentityRecord& values) {
            values.MacText = "";
            values.DiskSerial = "";
            values.CpuSignature = "";
            values.MachineGuid = "";
        });
        // Empty values keep their separators, so the later fields stay at their positions.
        EXPECT_EQ(BuildPlainRequestToken(),
                  separator + separator + separator + separator + GetOsVersionCodeText() + "-v00-0-");
    }
    testsupport::ScopedMachineIdentity identity([](MachineIdentityRecord& values) {
        values.MacText = "aa-bb-cc-dd-ee-ff";
        values.DiskSerial = "DISK 1";
        values.CpuSignature = "0001-0002";
        values.MachineGuid = "{GUID}";
    });
    const std::string plain = BuildPlainRequestToken();
    EXPECT_EQ(plain.rfind("aa-bb-cc-dd-ee-ff" + separator + "DISK 1" + separator, 0), 0u);
    // Many lengths, so that the base-64 text reaches every character of its alphabet.
    for (int i = 0; i < 40; ++i) {
        std::string url = "http://h/list.xml?apdl_tick=" + std::to_string(i);
        const std::string bare = url;
        DecorateDownloadUrl(url);
        ASSERT_EQ(url.rfind(bare + "&QZFlag=", 0), 0u);
        EXPECT_EQ(url.find('+'), std::string::npos);
        EXPECT_EQ(TokenOf(url), plain);
    }
    // An empty address stays empty and does not become a lone parameter.
    std::string empty;
    DecorateDownloadUrl(empty);
    EXPECT_TRUE(empty.empty());
    // Decorating is not idempotent: a second call appends a second parameter, so callers must
    // decorate an address once.
    std::string twice = "http://h/x";
    DecorateDownloadUrl(twice);
    DecorateDownloadUrl(twice);
    EXPECT_EQ(twice.find("&QZFlag=", twice.find("&QZFlag=") + 1) != std::string::npos, true);
}

// The token reaches the server with the download and never stands in the log in clear.
TEST_F(EngineTest, TokenGoesToTheServerButNotIntoTheLog) {
    testsupport::ScopedMachineIdentity identity([](MachineIdentityRecord& values) {
        values.MacText = "12-34-56-78-9a-bc";
        values.DiskSerial = "SERIAL-XYZ";
        values.CpuSignature = "CPU-SIG";
        values.MachineGuid = "{MACHINE-GUID}";
    });
    testsupport::OperatorSite site;
    testsupport::ServerListBuilder list = testsupport::FullServerList();
    engine.SetServerListUrls(MultiUrlCfg(site.PublishServerList(list, false)));
    engine.SetKind(UpdateKind::Client);
    engine.SetPhase(UpdatePhase::ListsAndLauncher);
    engine.Downloads().Start();
    ASSERT_TRUE(engine.DownloadLoginServerList());
    // Waits for either outcome, so a failed download shows at once in the next assertion instead
    // of using up the wait.
    ASSERT_TRUE(Pump([&] {
        return host.CountStage(UpdateStage::ServerList, true) + host.CountStage(UpdateStage::ServerList, false) > 0;
    }));
    ASSERT_EQ(host.CountStage(UpdateStage::ServerList, true), 1u);
    // The download thread is stopped before the requests and the log are read.
    engine.Downloads().StopThread();

    const auto requests = site.server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::wstring log = env.Log();
    EXPECT_EQ(log.find(L"SERIAL-XYZ"), std::wstring::npos);
    // The parameter name would also give away a logged address whose token is still enciphered.
    EXPECT_EQ(log.find(L"QZFlag"), std::wstring::npos);
}

} // namespace
} // namespace updatetest
