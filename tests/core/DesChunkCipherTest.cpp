#include "core/text/DesChunkCipher.h"

#include "core/text/TextCodec.h"

#include <gtest/gtest.h>
#include <openssl/provider.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Pattern(size_t length) {
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    }
    return bytes;
}

uint32_t LittleEndian32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

TEST(DesChunkCipher, MatchesAVectorOfOpensslEnc) {
    // Key of DES_string_to_key("launcher test phrase") is 92 4C 4F 58 DF 7C 5E D9; the cipher bytes are
    // `openssl enc -provider legacy -provider default -des-cbc -K 924C4F58DF7C5ED9 -iv 0000000000000000 -nopad`
    // of "fixed vector!" zero-filled to 16 bytes.
    const std::string input = "fixed vector!";
    const std::vector<unsigned char> expected = {0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00,
                                                 0xB9, 0xFA, 0x18, 0x92, 0x3E, 0x5B, 0x04, 0xDF,
                                                 0xC2, 0x02, 0x0E, 0x28, 0xC6, 0x3F, 0xAE, 0x19};
    std::vector<unsigned char> out;
    ASSERT_TRUE(DesEncryptChunks("launcher test phrase", reinterpret_cast<const unsigned char*>(input.data()),
                                 input.size(), out));
    EXPECT_EQ(out, expected);
}

TEST(DesChunkCipher, OutputSizesAndHeaders) {
    struct Case {
        size_t length;
        size_t size;
        uint32_t remainder;
    };
    for (const Case& c : {Case{0, 8, 0}, Case{1, 16, 1}, Case{1024, 1032, 0}, Case{1025, 1040, 1}}) {
        const auto input = Pattern(c.length);
        std::vector<unsigned char> out;
        ASSERT_TRUE(DesEncryptChunks(input.data(), input.size(), out)) << c.length;
        ASSERT_EQ(out.size(), c.size) << c.length;
        EXPECT_EQ(DesChunkCipherSize(c.length), c.size);
        EXPECT_EQ(LittleEndian32(out.data()), 0u);
        EXPECT_EQ(LittleEndian32(out.data() + 4), c.remainder);

        std::string text(c.size * 2, '#');
        const int written = DesEncryptToBase64(input.data(), input.size(), text.data(), text.size());
        ASSERT_EQ(written, static_cast<int>((c.size + 2) / 3 * 4)) << c.length;
        EXPECT_EQ(text[written], '#'); // nothing written behind the text
        EXPECT_EQ(Decode64(text.data(), written), std::string(out.begin(), out.end()));
    }
}

TEST(DesChunkCipher, EveryChunkStartsFromAZeroIv) {
    // The second chunk begins with the same 8 bytes as the first, so it must begin with the same cipher block.
    auto input = Pattern(1024 + 8);
    std::copy(input.begin(), input.begin() + 8, input.begin() + 1024);
    std::vector<unsigned char> out;
    ASSERT_TRUE(DesEncryptChunks(input.data(), input.size(), out));
    EXPECT_TRUE(std::equal(out.begin() + 8, out.begin() + 16, out.begin() + 8 + 1024));
}

TEST(DesChunkCipher, TheKeyComesFromThePassPhrase) {
    const auto input = Pattern(40);
    std::vector<unsigned char> a;
    std::vector<unsigned char> b;
    ASSERT_TRUE(DesEncryptChunks("first pass phrase", input.data(), input.size(), a));
    ASSERT_TRUE(DesEncryptChunks("other pass phrase", input.data(), input.size(), b));
    EXPECT_NE(a, b);
}

TEST(DesChunkCipher, LeavesTheProcessWideProvidersAlone) {
    // TLS uses OpenSSL's default library context; DES must not load the legacy provider into it.
    const auto input = Pattern(16);
    std::vector<unsigned char> out;
    ASSERT_TRUE(DesEncryptChunks(input.data(), input.size(), out));
    EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);
}

TEST(DesChunkCipher, Base64RefusesBuffersBelowTheRealOutputSize) {
    struct Case {
        size_t length;
        size_t capacity;
    };
    // One input byte needs 24 characters, far more than twice its length; 1024 bytes need 1376, less than 2048.
    for (const Case& c : {Case{0, 11}, Case{1, 3}, Case{1, 23}, Case{1024, 1375}}) {
        const auto input = Pattern(c.length);
        std::string text(c.capacity + 1, '#');
        EXPECT_EQ(DesEncryptToBase64(input.data(), input.size(), text.data(), c.capacity), -1) << c.length;
        EXPECT_EQ(text, std::string(c.capacity + 1, '#'));
    }
    const auto input = Pattern(1024);
    std::string text(1376, '#');
    EXPECT_EQ(DesEncryptToBase64(input.data(), input.size(), text.data(), text.size()), 1376);
}

} // namespace
