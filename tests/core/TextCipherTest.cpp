/*
 * Checks the RC4 routine and the marked text format built on it. An enciphered text is a
 * three-character marker, the mode character '1' and a Base64 payload; the marker and the key are
 * rebuilt from masked bytes. Tests encipher, look at the header, then decipher, and also feed in
 * hand-made headers to pin down which texts pass through, which fail and when the result stays
 * untouched.
 */
#include "core/text/TextCipher.h"

#include "core/text/MaskedTexts.h"
#include "core/text/TextCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rebuilding the marker here keeps the cases valid whichever characters it consists of.
std::string Marker() {
    return BuildMaskedString(kMaskedCipherMarker.stored, kMaskedCipherMarker.storedLength);
}

// Rc4Crypt works in place, so data is taken by value and the caller's string stays as it was.
std::string Rc4(const std::string& key, std::string data) {
    Rc4Crypt(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
             reinterpret_cast<unsigned char*>(data.data()), data.size());
    return data;
}

TEST(TextCipher, Rc4MatchesPublishedVectors) {
    struct Case {
        std::string key;
        std::string plain;
        std::string cipher;
    };
    for (const Case& c :
         {Case{"Key", "Plaintext", "\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3"},
          Case{"Wiki", "pedia", "\x10\x21\xBF\x04\x20"},
          Case{"Secret", "Attack at dawn", "\x45\xA0\x1F\x64\x5F\xC3\x5B\x38\x35\x52\x54\x4B\x9B\xF5"}}) {
        // RC4 combines the data with a key stream by XOR, so the same call enciphers and
        // deciphers.
        EXPECT_EQ(Rc4(c.key, c.plain), c.cipher) << c.key;
        EXPECT_EQ(Rc4(c.key, c.cipher), c.plain) << c.key;
    }
    // An empty key leaves the data unchanged.
    EXPECT_EQ(Rc4("", "unchanged"), "unchanged");
}

TEST(TextCipher, MarkerAndKeyHaveTheirBuildLengths) {
    EXPECT_EQ(Marker().size(), 3u);
    EXPECT_EQ(BuildMaskedString(kMaskedCipherKey.stored, kMaskedCipherKey.storedLength).size(), 76u);
}

TEST(TextCipher, EncipheredTextsRoundTrip) {
    std::string binary;
    // Since 7 is odd, the first 256 rounds produce every byte value once, NUL included.
    for (int i = 0; i < 300; ++i) {
        binary.push_back(static_cast<char>(i * 7));
    }
    // The last two texts come close to being marked: one is part of the marker, the other has just
    // four characters. Both must be enciphered like any other text.
    for (const std::string& plain :
         {std::string("x"), std::string("<root>设置</root>"), binary, Marker().substr(0, 2), Marker() + "1"}) {
        std::string enciphered;
        ASSERT_TRUE(EncryptMarkedText(plain, enciphered));
        EXPECT_EQ(enciphered.compare(0, 4, Marker() + "1"), 0);
        std::string back;
        ASSERT_TRUE(DecryptMarkedText(enciphered, back));
        EXPECT_EQ(back, plain);
    }
}

TEST(TextCipher, MarkedTextsAreNeverEncipheredTwice) {
    std::string once;
    ASSERT_TRUE(EncryptMarkedText("settings", once));
    std::string twice;
    // A text that is already marked is copied through and reported as success, so one decipher
    // call is enough however often it was enciphered.
    ASSERT_TRUE(EncryptMarkedText(once, twice));
    EXPECT_EQ(twice, once);
}

TEST(TextCipher, UnmarkedAndPlainModeTextsPassThrough) {
    struct Case {
        std::string input;
        std::string output;
    };
    // A text counts as marked only with five characters or more; mode '0' and non-digit modes carry plain text
    // up to the first NUL.
    for (const Case& c :
         {Case{"plain text", "plain text"}, Case{Marker() + "1", Marker() + "1"}, Case{Marker() + "0hello", "hello"},
          Case{Marker() + "xhello", "hello"}, Case{Marker() + "0a" + std::string(1, '\0') + "b", "a"}}) {
        std::string result = "old";
        EXPECT_TRUE(DecryptMarkedText(c.input, result)) << c.input;
        EXPECT_EQ(result, c.output) << c.input;
    }
}

TEST(TextCipher, BadInputGivesFalseAndLeavesTheResultAlone) {
    std::string enciphered;
    ASSERT_TRUE(EncryptMarkedText("a text of some length", enciphered));
    // Three marker characters and the mode come before the payload.
    const std::string payload = enciphered.substr(4);
    // These fail for different reasons: no text at all, a digit that is not a known mode, or a
    // payload whose length is no multiple of four.
    std::vector<std::string> inputs = {
        "",
        Marker() + "2anything",
        Marker() + "9" + payload,
        enciphered.substr(0, enciphered.size() - 1), // cut inside the last group
        enciphered.substr(0, 6),
        enciphered + "Q",
    };
    for (const std::string& input : inputs) {
        std::string result = "untouched";
        EXPECT_FALSE(DecryptMarkedText(input, result)) << input;
        EXPECT_EQ(result, "untouched") << input;
    }
    std::string result = "untouched";
    EXPECT_FALSE(EncryptMarkedText("", result));
    EXPECT_EQ(result, "untouched");
}

TEST(TextCipher, TheModeIsTheFourthCharacterAlone) {
    // Digits and an 'x' behind the mode must not be read into it (as "12..." or a hexadecimal number).
    std::string enciphered;
    ASSERT_TRUE(EncryptMarkedText("mode", enciphered));
    for (const std::string& payload : {std::string("1234"), std::string("0x10"), std::string("x1AB")}) {
        std::string plain;
        EXPECT_TRUE(DecryptMarkedText(Marker() + "0" + payload, plain)) << payload;
        EXPECT_EQ(plain, payload);
    }
    // A payload that happens to start with digits still deciphers.
    const std::string digits = "1A2B3C4D";
    std::string deciphered;
    ASSERT_TRUE(DecryptMarkedText(Marker() + "1" + digits, deciphered));
    // Enciphering the result again must give the decoded payload. This checks the decipher step
    // without having to know the plain text.
    EXPECT_EQ(Rc4(BuildMaskedString(kMaskedCipherKey.stored, kMaskedCipherKey.storedLength), deciphered),
              Decode64(digits));
}

} // namespace
