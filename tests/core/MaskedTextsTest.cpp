/*
 * Checks how masked texts are turned back into plain ones, and then that the masked constants have
 * the properties their users depend on. The first tests build stored forms with MaskForTest or by
 * hand; the later ones unmask the real constants and look for clashes, forbidden characters or a
 * wrong beginning. A changed constant that breaks such a property therefore fails here.
 */
#include "core/text/MaskedTexts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

// XORs each byte with the key, so 'a' (0x61) under key 0xFF is stored as 0x9E. The closing byte is
// the key itself, which is a masked zero.
std::vector<unsigned char> MaskForTest(const std::string& text, unsigned char key) {
    std::vector<unsigned char> stored;
    for (const char c : text) {
        stored.push_back(static_cast<unsigned char>(static_cast<unsigned char>(c) ^ key));
    }
    stored.push_back(key);
    return stored;
}

TEST(MaskedTexts, StoredFormsOfNoTextGiveEmptyTexts) {
    // With length 1 there is just the closing byte (0x41 ^ 0x41 = 0). With length 0 there is no
    // closing byte to drop, so the length must not be reduced below zero.
    const unsigned char stored[] = {0x41};
    for (size_t length : {0u, 1u}) {
        EXPECT_EQ(UnmaskString(stored, length, 0x41), "") << length;
        EXPECT_EQ(UnmaskWString(0x41, stored, length), L"") << length;
    }
}

TEST(MaskedTexts, UnmaskingUndoesTheMaskAndDropsTheClosingByte) {
    struct Case {
        std::string text;
        unsigned char key;
    };
    // Key 0x00 leaves the bytes as they are. The text with a zero byte inside needs the explicit
    // length 3, and shows that the stored length, not the first zero, ends a text.
    for (const Case& c : {Case{"plain", 0x00}, Case{"switch", 0x6E}, Case{std::string("a\0b", 3), 0xFF}}) {
        const auto stored = MaskForTest(c.text, c.key);
        EXPECT_EQ(UnmaskString(stored.data(), stored.size(), c.key), c.text) << c.text;
    }
}

TEST(MaskedTexts, WideTextsAreRebuiltFromGb18030) {
    // The first four bytes are two GB18030 characters of two bytes each; the rest is ASCII and
    // stays one byte per character.
    const auto stored = MaskForTest("\xD6\xD0\xCE\xC4 ok", 0x5A); // "中文 ok"
    EXPECT_EQ(UnmaskWString(0x5A, stored.data(), stored.size()), L"中文 ok");
}

TEST(MaskedTexts, CommandLineSwitchesCanBeToldApart) {
    // The command line compares 3-character switches on their first three characters, ignoring case, and "DEL"
    // selects the uninstaller: every switch must differ from the others and from "DEL" there.
    std::set<std::string> prefixes = {"DEL"};
    for (const MaskedText* text : {&kMaskedKeepFilesSwitch, &kMaskedSecondLaunchSwitch, &kMaskedThirdLaunchSwitch,
                                   &kMaskedRegisterWndSwitch, &kMaskedResumeSwitch, &kMaskedReplaceSwitch,
                                   &kMaskedCleanupSwitch, &kMaskedLoginCommandSwitch, &kMaskedMd5StampSwitch}) {
        std::string prefix = Unmask(*text).substr(0, 3);
        for (char& c : prefix) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // insert reports false when the prefix is already in the set, which covers both "DEL" and
        // the switches handled before.
        EXPECT_TRUE(prefixes.insert(prefix).second) << prefix;
    }
}

TEST(MaskedTexts, EnvironmentVariableNamesCanBeSet) {
    // setenv refuses names holding '='; the login-command switch doubles as such a name.
    for (const MaskedText* text :
         {&kMaskedEnvSvrListRefreshDir, &kMaskedEnvConvertFileA, &kMaskedEnvConvertFileB, &kMaskedEnvDownloadTimeout,
          &kMaskedEnvReserved1, &kMaskedEnvReserved2, &kMaskedEnvReserved3, &kMaskedLoginCommandSwitch}) {
        const std::string name = Unmask(*text);
        // The length 2 makes the zero byte part of the search set; as a plain literal the set
        // would end after '='.
        EXPECT_EQ(name.find_first_of(std::string("=\0", 2)), std::string::npos) << name;
    }
}

TEST(MaskedTexts, AlphabetsHoldSixtyFourDistinctAsciiCharacters) {
    for (const MaskedText* text : {&kMaskedCodecAlphabet, &kMaskedReportAlphabet}) {
        const std::string alphabet = Unmask(*text);
        // A set drops repeats, so a 64-character alphabet with one character used twice would give
        // 63 here.
        EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 64u) << alphabet;
        for (const char c : alphabet) {
            EXPECT_TRUE(std::isgraph(static_cast<unsigned char>(c)) && c != '=') << alphabet;
        }
    }
}

TEST(MaskedTexts, TheContainerMarkerIsTheCipherMarkerInEncipheredMode) {
    // Containers are handed to the text cipher from their marker on, so they must start as enciphered texts do.
    EXPECT_EQ(Unmask(kMaskedContainerMarker),
              UnmaskString(kMaskedCipherMarker.stored, kMaskedCipherMarker.storedLength, kCipherMask) + "1");
}

} // namespace
