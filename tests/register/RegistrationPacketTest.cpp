/*
 * Tests a single exchange with a registration server, and the cipher that protects the query.
 * QueryFrame enciphers a query and frames it; Exchange splits "host:port" and passes both to
 * SendRecvPacket, which returns either the reply text or a network code. The scripted server
 * supplies the greeting, reply or fault for each case.
 */
#include "register/RegistrationPacket.h"

#include "RegisterTestUtil.h"
#include "core/text/DesChunkCipher.h"
#include "support/RegistrationServer.h"

#include <gtest/gtest.h>

using testsupport::RegistrationServer;
using Fault = RegistrationServer::Fault;

namespace {

// A request frame with a properly enciphered query, as the registration worker sends it.
std::vector<unsigned char> QueryFrame(const std::string& query, uint16_t command = kRegisterCommand) {
    // Leaves room for the enciphered Base64 text: a 24-character query would give 51 bytes and
    // gets the minimum of 128, a 100-character one gets 203.
    std::string payload(std::max<size_t>(2 * query.size() + 3, 128), '\0');
    const int written = DesEncryptToBase64(reinterpret_cast<const unsigned char*>(query.data()), query.size(),
                                           payload.data(), payload.size());
    EXPECT_GT(written, 0);
    // EXPECT_GT lets the function go on after a failure, so a negative result is raised to 0
    // before it could turn into a huge size.
    return BuildRequestFrame(command, payload.data(), static_cast<size_t>(std::max(written, 0)));
}

// Takes the frame by value, so each call hands over a buffer of its own.
std::string Exchange(const std::string& address, std::vector<unsigned char> frame,
                     const ExchangeTimeouts& timeouts = {}) {
    const size_t colon = address.find(':');
    return SendRecvPacket(address.substr(0, colon), address.substr(colon + 1), frame.data(), frame.size(), timeouts);
}

} // namespace

TEST(SendRecvPacket, EchoesTheGreetingTokenAndReturnsTheReplyText) {
    RegistrationServer server("9024");
    EXPECT_EQ(Exchange(server.Address(), QueryFrame("act=check2&username=abcd")), "9024");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tokenMatches);
    EXPECT_EQ(requests[0].command, kRegisterCommand);
    EXPECT_EQ(requests[0].query, "act=check2&username=abcd");
}

TEST(SendRecvPacket, ReadsWholeFramesHoweverTheyArrive) {
    struct Case {
        Fault fault;
        std::string reply, expected;
    };
    // The slow reply succeeds here because it comes after 50 ms, well within the default waits. In
    // the largest case, header and text together are exactly kMaxReplyFrameSize bytes.
    const Case cases[] = {
        {Fault::SplitReply, "0000-reply cut into pieces", "0000-reply cut into pieces"},
        {Fault::SlowReply, "1", "1"},
        // The text ends at the first zero byte.
        {Fault::ReplyStartsWithNul, "1", ""},
        // The largest frame a server may send.
        {Fault::None, std::string(kMaxReplyFrameSize - kReplyHeaderSize, 'x'),
         std::string(kMaxReplyFrameSize - kReplyHeaderSize, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        RegistrationServer server(c.reply, c.fault);
        server.SetSlowReplyDelay(std::chrono::milliseconds(50));
        EXPECT_EQ(Exchange(server.Address(), QueryFrame("OpenType=3&gid=1")), c.expected);
    }
}

TEST(SendRecvPacket, EachFaultGivesItsNetworkCode) {
    struct Case {
        Fault fault;
        const char* code;
    };
    // A server that accepts but sends no greeting counts as a failed connection. Once the greeting
    // is good, a missing, late or wrongly sized reply gives kNetNoReply.
    const Case cases[] = {
        {Fault::NoGreeting, kNetConnectFailed},      {Fault::ShortGreeting, kNetBadGreeting},
        {Fault::BadGreetingLength, kNetBadGreeting}, {Fault::BadGreetingCommand, kNetBadGreeting},
        {Fault::CloseBeforeReply, kNetNoReply},      {Fault::SlowReply, kNetNoReply},
        {Fault::ReplyTooLong, kNetNoReply},          {Fault::ReplyTooShort, kNetNoReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        RegistrationServer server("1", c.fault);
        const ExchangeTimeouts timeouts = c.fault == Fault::SlowReply ? ShortWaits() : ExchangeTimeouts{};
        EXPECT_EQ(Exchange(server.Address(), QueryFrame("OpenType=3&gid=1"), timeouts), c.code);
    }
}

TEST(SendRecvPacket, ARequestTheServerDoesNotTakeFailsToSend) {
    RegistrationServer server("1", Fault::NeverReads);
    // Far more than the socket buffers between the two ends hold.
    auto frame = BuildRequestFrame(kRegisterCommand, std::string(16 << 20, 'A').data(), 16 << 20);
    EXPECT_EQ(Exchange(server.Address(), std::move(frame), ShortWaits()), kNetSendFailed);
}

TEST(SendRecvPacket, AddressesThatCannotBeReachedFailToConnect) {
    const std::string refused = RegistrationServer::RefusedAddress();
    const std::string port = refused.substr(refused.find(':') + 1);
    // A live server gives the rows with a bad host a port that really listens, so the host alone
    // makes them fail.
    RegistrationServer server;
    const std::string serverPort = std::to_string(server.port());
    struct Case {
        std::string host, port;
    };
    // "localhost" is refused because it is a name, not a numeric address; 70000 lies above the
    // highest port, 65535.
    const Case cases[] = {
        {"127.0.0.1", port},  {"localhost", serverPort}, {"", serverPort},
        {"127.0.0.1", "abc"}, {"127.0.0.1", "0"},        {"127.0.0.1", "70000"},
    };
    for (const auto& c : cases) {
        auto frame = QueryFrame("OpenType=3&gid=1");
        EXPECT_EQ(SendRecvPacket(c.host, c.port, frame.data(), frame.size()), kNetConnectFailed)
            << c.host << ":" << c.port;
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(DesChunkCipher, TheServerSideInverseRestoresEveryLength) {
    // The lengths lie around the 8-byte cipher block and the 1024-byte chunk; 3000 makes two full
    // chunks and a rest of 952.
    for (const size_t length : {0u, 1u, 7u, 8u, 1023u, 1024u, 1025u, 3000u}) {
        std::vector<unsigned char> input(length);
        for (size_t i = 0; i < length; ++i) {
            // The bytes run 1, 8, 15 and so on, wrapping at 256, so misplaced data would show.
            input[i] = static_cast<unsigned char>(i * 7 + 1);
        }
        std::vector<unsigned char> enciphered, restored;
        ASSERT_TRUE(DesEncryptChunks(input.data(), input.size(), enciphered));
        ASSERT_TRUE(DesDecryptChunks(enciphered.data(), enciphered.size(), restored)) << length;
        EXPECT_EQ(restored, input) << length;
        // A form cut short, or one whose header does not match its body, is refused.
        EXPECT_FALSE(DesDecryptChunks(enciphered.data(), enciphered.size() - 1, restored)) << length;
        // The buffer held the restored input before, so a refusal must also clear it.
        EXPECT_TRUE(restored.empty());
        // Lengths 0 and 1024 leave no partial chunk and skip this check.
        if (length % 1024 != 0) {
            enciphered[4] ^= 0x08;
            EXPECT_FALSE(DesDecryptChunks(enciphered.data(), enciphered.size(), restored)) << length;
        }
    }
}
