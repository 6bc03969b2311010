/*
 * Checks how enciphered text marked YPK1 is found, unwrapped and deciphered. Container makes a
 * valid cipher text from plain XML, and the tables then embed it behind headers, inside markup or
 * among damaged bytes before handing it to DecodeYpkText. A good container must give back the
 * exact plain text; a bad one must return false and leave the output string as it was. The later
 * tests run the same decoding from files and try the two helpers for stripping tags and finding
 * the marker on their own.
 */
#include "core/serverlist/YpkContainer.h"
#include "core/text/TextCipher.h"
#include "core/text/TextCodec.h"
#include "support/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Ends in a newline, so the decoding tests also show that trimming applies to the cipher text and
// not to the deciphered result.
const std::string kPlain = "<?xml version=\"1.0\" ?>\n<root ver=\"1\">\n    <config>\n        <wndregister>"
                           "http://127.0.0.1/Reg?gid=7</wndregister>\n    </config>\n</root>\n";

std::string Container(const std::string& plain) {
    std::string enciphered;
    EXPECT_TRUE(EncryptMarkedText(plain, enciphered));
    EXPECT_EQ(enciphered.rfind("YPK1", 0), 0u);
    return enciphered;
}

// Always ten characters for lengths that fit eight hexadecimal digits: a length of 26 between two
// 'Y' gives Y0000001AY. The delimiters are free so that tests can also build mismatched pairs.
std::string Header(char open, size_t length, char close) {
    return fmt::format("{}{:08X}{}", open, length, close);
}

// The same text enciphered with a key that is not this build's.
std::string ContainerWithOtherKey(const std::string& plain) {
    // Enciphered in place on a copy. The result carries the right tag and a complete encoding, so
    // only the deciphered bytes can reveal that the key is wrong.
    std::string bytes = plain;
    const std::string key = "not the key of this build";
    Rc4Crypt(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
             reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return "YPK1" + Encode64(bytes.data(), bytes.size());
}

TEST(YpkContainer, DecodesEveryContainerForm) {
    const std::string c = Container(kPlain);
    // The cut falls inside the cipher text, so markup placed between the halves has to be removed
    // before decoding.
    const std::string half = c.substr(0, c.size() / 2);
    const std::string rest = c.substr(c.size() / 2);
    const std::string other = Container("<root>second</root>");
    struct Case {
        const char* name;
        std::string text;
        bool containerOnly;
        std::string expected;
    };
    // A header's length counts the characters of the container, YPK1 included, after markup is
    // taken out: the <p> in the middle adds nothing to c.size(). A header with length 0 or with
    // more than the text holds (0x7FFFFFF is 134,217,727) is passed over and the search goes on to
    // the next one.
    const std::vector<Case> cases{
        {"tag at 0", c, true, kPlain},
        {"tag at 0, not container-only", c, false, kPlain},
        {"tag at 0, markup inside", half + "<br/><span class=\"a\"><i/></span>" + rest, true, kPlain},
        {"Y header", Header('Y', c.size(), 'Y') + c, false, kPlain},
        {"[] header, bytes behind the length ignored", Header('[', c.size(), ']') + c + "tail", false, kPlain},
        {"header inside markup", "<html><body>" + Header('Y', c.size(), 'Y') + c + "</body></html>", true, kPlain},
        {"markup does not count toward the length", Header('Y', c.size(), 'Y') + half + "<p a=\"<b>\">" + rest, false,
         kPlain},
        {"length 0 skipped, later tag taken", Header('Y', 0, 'Y') + c + Header('[', other.size(), ']') + other, true,
         "<root>second</root>"},
        {"too long skipped, later tag taken", Header('Y', 0x7FFFFFF, 'Y') + c + Header('Y', other.size(), 'Y') + other,
         true, "<root>second</root>"},
        {"trailing white space trimmed", c + " \t\r\n", true, kPlain},
        {"plain text passes", kPlain, false, kPlain},
        {"tag at another offset passes", "abcYPK1", false, "abcYPK1"},
    };
    for (const Case& testCase : cases) {
        // Filled beforehand to show that a success replaces the old content and does not append to
        // it.
        std::string out = "untouched";
        EXPECT_TRUE(DecodeYpkText(testCase.text, out, testCase.containerOnly)) << testCase.name;
        EXPECT_EQ(out, testCase.expected) << testCase.name;
    }
}

TEST(YpkContainer, RefusesBadContainersWithoutOutput) {
    const std::string c = Container(kPlain);
    struct Case {
        const char* name;
        std::string text;
    };
    // All of these run with containerOnly set, which is why even plain XML is refused here. The
    // longer header asks for just one character more than there is, the tightest case of a length
    // that does not fit.
    const std::vector<Case> cases{
        {"plain text", kPlain},
        {"tag only", "YPK1"},
        {"tag without cipher text", "YPK1<br/>"},
        {"header length 0", Header('Y', 0, 'Y') + c},
        {"header longer than the payload", Header('[', c.size() + 1, ']') + c},
        {"header digits unreadable", "YzzzzzzzzY" + c},
        {"header delimiters mixed", Header('Y', c.size(), ']') + c},
        {"cipher text cut inside a group", c.substr(0, c.size() - 1)},
        {"stray character behind the cipher text", c + "x"},
        {"another build's key", ContainerWithOtherKey(kPlain)},
    };
    for (const Case& testCase : cases) {
        std::string out = "untouched";
        EXPECT_FALSE(DecodeYpkText(testCase.text, out, true)) << testCase.name;
        EXPECT_EQ(out, "untouched") << testCase.name;
    }
    // A text that looks like a container at offset 0 must decode even when the caller accepts plain text.
    std::string out = "untouched";
    EXPECT_FALSE(DecodeYpkText(ContainerWithOtherKey(kPlain), out, false));
    EXPECT_EQ(out, "untouched");
}

TEST(YpkContainer, LoadsFiles) {
    TempDir dir;
    const std::string c = Container(kPlain);
    // The line end moves the tag away from offset 0, yet the file must load even as
    // container-only.
    WriteFile(dir / "crlf.txt", "\r\n" + c);
    WriteFile(dir / "plain.xml", kPlain);
    WriteFile(dir / "short.txt", "YPK1");
    std::string out;
    EXPECT_TRUE(LoadYpkFile((dir / "crlf.txt").wstring(), out, true));
    EXPECT_EQ(out, kPlain);
    EXPECT_TRUE(LoadYpkFile((dir / "plain.xml").wstring(), out, false));
    EXPECT_EQ(out, kPlain);
    out = "untouched";
    EXPECT_FALSE(LoadYpkFile((dir / "plain.xml").wstring(), out, true));
    // Refused although plain text is allowed: a tag at the very start commits the text to being a
    // container, and this one holds nothing behind it.
    EXPECT_FALSE(LoadYpkFile((dir / "short.txt").wstring(), out, false));
    EXPECT_FALSE(LoadYpkFile((dir / "missing.txt").wstring(), out, false));
    EXPECT_EQ(out, "untouched");
}

TEST(YpkContainer, StripsNestedMarkup) {
    // Nesting is counted: in a<x<y>z>b the first '>' closes only the inner tag, so z is still
    // dropped and "ab" remains. A stray '>' is dropped by itself, and an unclosed '<' drops
    // everything after it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a<b>c</b>d", "acd"}, {"a<x<y>z>b", "ab"}, {"a>b", "ab"}, {"a<b", "a"}, {"", ""}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(StripXmlTags(text), expected) << text;
    }
}

TEST(YpkContainer, FindsTheMarkerSkippingAQuotedOne) {
    // The result is a byte offset, or -1 for none. In the fourth text the marker at 6 sits in
    // quotes and is skipped, so the one at 13 is found.
    const std::vector<std::pair<std::string, int64_t>> cases{
        {"no marker", -1}, {"YPK1abc", 0}, {"ab YPK1", 3}, {"<a v=\"YPK1\"/>YPK1", 13}, {"<a v=\"YPK1\"/>", -1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(FindCipherMarker(text), expected) << text;
    }
}

} // namespace
