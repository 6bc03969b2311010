/*
 * Checks the Base64 functions and the CBase64Ex class, which adds a replaceable alphabet and text
 * markers. Encoding and decoding are compared with fixed vectors and with each other over all byte
 * values. Decoding is lenient: odd input still gives bytes, and a separate flag tells whether the
 * last group was complete. The marker tests decode segments embedded in plain text and leave the
 * text around them alone.
 */
#include "core/text/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}

TEST(TextCodec, Encode64MatchesRfc4648Vectors) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The vector FB FF reaches the end of the alphabet: its six-bit values are 62, 63 and 60,
    // which gives "+/8" and one padding character.
    for (const Case& c :
         {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
          Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}, Case{"\xFB\xFF", "+/8="}}) {
        EXPECT_EQ(Encode64(c.bytes.data(), c.bytes.size()), c.text) << c.text;
        EXPECT_EQ(Decode64(c.text), c.bytes) << c.text;
    }
}

TEST(TextCodec, Decode64ReadsBackEveryByteValue) {
    const std::string bytes = AllBytes();
    EXPECT_EQ(Decode64(Encode64(bytes.data(), bytes.size())), bytes);
}

TEST(TextCodec, Decode64SkipsLineBreaksBetweenGroups) {
    // Line ends are skipped between groups and before or after the whole text, also behind a
    // padded group.
    EXPECT_EQ(Decode64("Zm9v\r\nYmFy\r\n"), "foobar");
    EXPECT_EQ(Decode64("Zm9vYg==\r\n"), "foob");
    EXPECT_EQ(Decode64("\n\nZg==\n"), "f");
}

TEST(TextCodec, Decode64OfStrangeInputStaysInsideTheText) {
    struct Case {
        std::string text;
        std::string bytes;
        bool complete;
    };
    // A short final group is read as if padded; characters outside the alphabet (bytes >= 128 too) count as 0.
    for (const Case& c : {Case{"Zm9vYg", "foob", false}, Case{"Zm9vYmE", "fooba", false}, Case{"Zm9vY", "foo", false},
                          Case{"Z", "", false}, Case{"Zm9v", "foo", true},
                          Case{"\x80\xFF"
                               "AA",
                               std::string(3, '\0'), true},
                          Case{"*AAA", std::string(3, '\0'), true}}) {
        // Starts as the opposite of the expected value, so the check fails if the call does not
        // write the flag.
        bool complete = !c.complete;
        // A copy without a closing NUL, so reading past the end shows up under the address sanitizer.
        const std::string copy = c.text;
        EXPECT_EQ(Decode64(copy.data(), copy.size(), &complete), c.bytes) << c.text;
        EXPECT_EQ(complete, c.complete) << c.text;
    }
}

TEST(TextCodec, CBase64ExRoundTripsWithItsOwnAlphabet) {
    CBase64Ex codec;
    // The standard alphabet backwards: the same 64 characters with other values.
    const std::string reversed = "/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA";
    ASSERT_TRUE(codec.SetAlphabet(reversed));
    const std::string bytes = AllBytes();
    const std::string text = codec.Encode(bytes);
    // Without this, a codec that ignored the new alphabet would still pass the round trip.
    EXPECT_NE(text, Encode64(bytes.data(), bytes.size()));
    EXPECT_EQ(codec.Decode(text), bytes);
}

TEST(TextCodec, SetAlphabetRefusesUnusableAlphabetsAndKeepsTheOldOne) {
    CBase64Ex codec;
    const std::string before = codec.Encode("launcher");
    // This one has the right length and 64 different characters, but they are the bytes 0x80 to
    // 0xBF, which are refused. The other two fail by length alone.
    std::string wide(64, 'a');
    for (int i = 0; i < 64; ++i) {
        wide[i] = static_cast<char>(0x80 + i);
    }
    for (const std::string& alphabet : {std::string(63, 'a'), std::string(65, 'a'), wide}) {
        EXPECT_FALSE(codec.SetAlphabet(alphabet)) << alphabet.size();
        EXPECT_EQ(codec.Encode("launcher"), before);
    }
    const std::string standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    EXPECT_TRUE(codec.SetAlphabet(standard));
    // The same text as at the start, so a new codec already uses the standard alphabet.
    EXPECT_EQ(codec.Encode("launcher"), before);
}

TEST(TextCodec, MarkedSegmentsAreDecodedInsidePlainText) {
    CBase64Ex codec;
    struct Case {
        std::string text;
        std::string decoded;
    };
    // In the case with a second start marker, that marker is decoded as payload: '#' counts as 0,
    // C is 2 and S is 18, so "#CS#" becomes the bytes 00 24 80. The expected string gets an
    // explicit length of 9 because of the NUL, and its literal is split so that "ba" is not read
    // as part of the hexadecimal escape.
    for (const Case& c : {
             Case{"a #CS#Zm9v#CE# b #CS#YmFy#CE# c", "a foo b bar c"},
             Case{"#CS#Zm9v#CE##CS#YmFy#CE#", "foobar"},
             Case{"plain #CS#Zm9v", "plain #CS#Zm9v"},        // no end marker: unchanged
             Case{"x#CE#y #CS#Zm9v#CE#", "x#CE#y foo"},       // a stray end marker is plain text
             Case{"#CS#Zm9v#CE# tail #CS#", "foo tail #CS#"}, // an unfinished segment stays as it is
             Case{"#CS#Zm9v#CS#YmFy#CE#", std::string("foo\0$\x80"
                                                      "bar",
                                                      9)}, // the first end marker closes
             Case{"#CS", "#CS"},
             Case{"", ""},
         }) {
        EXPECT_EQ(codec.DecodeMarked(c.text), c.decoded) << c.text;
    }
}

TEST(TextCodec, EncodeMarkedWrapsInMarkersOnlyWhenBothAreSet) {
    CBase64Ex codec;
    EXPECT_EQ(codec.EncodeMarked("foo"), "#CS#Zm9v#CE#");
    EXPECT_EQ(codec.DecodeMarked("pre " + codec.EncodeMarked("foo") + " post"), "pre foo post");
    // With an empty start marker both directions drop the markers, and DecodeMarked takes the
    // whole text as payload.
    codec.SetStartMarker("");
    EXPECT_EQ(codec.EncodeMarked("foo"), "Zm9v");
    EXPECT_EQ(codec.DecodeMarked("Zm9v"), "foo");
}

} // namespace
