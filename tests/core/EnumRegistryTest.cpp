/*
 * Feeds small XML files to the enum registry and checks both directions of lookup, from value to
 * text and back. A test writes its file into a temporary folder, loads it with LoadEnumFile, and
 * then either inspects the returned record or asks by type name through EnumValueToText and
 * EnumTextToValue. Those two take no record, so they depend on an earlier load in the same
 * process. Failed lookups give the text "Enum_Not_Found" or the value -1.
 */
#include "core/settings/EnumRegistry.h"
#include "core/text/StringUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// The registry lives for the whole process: every test uses file and type names of its own.

TEST(EnumRegistry, EnumValuesContinueFromTheLastExplicitOneAndLaterEntriesReplace) {
    TempDir dir;
    // Six has no value and becomes 5 + 1 = 6, and Seven, whose value is empty, becomes 7. " 6th"
    // is read as 6, so NewSix lands on the key that Six already holds.
    WriteFile(dir / "EnumContinue.xml", R"(<root enumfile="EnumContinue" desc="d">
    <enum type="enum" name="Continue" desc="">
        <data name="Five" value="5" desc="" />
        <data name="Six" desc="" />
        <data name="Seven" value="" desc="" />
        <data name="NewSix" value=" 6th" desc="replaced" />
        <data name="Minus" value="-2" desc="" />
    </enum>
</root>)");
    const EnumFileRecord* record = LoadEnumFile((dir / "EnumContinue.xml").string());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->enumFile, "EnumContinue");
    ASSERT_EQ(record->types.size(), 1u);
    const auto& entries = record->types[0].entries;
    // Five elements leave four entries because NewSix took over key 6. Minus has an entry too, yet
    // looking up -2 finds no name.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.at(5).name, "Five");
    EXPECT_EQ(entries.at(6).name, "NewSix");
    EXPECT_EQ(entries.at(6).desc, "replaced");
    EXPECT_EQ(entries.at(7).name, "Seven");

    struct Case {
        int value;
        const char* text;
    };
    for (const Case& c :
         std::vector<Case>{{5, "Five"}, {6, "NewSix"}, {7, "Seven"}, {8, "Enum_Not_Found"}, {-2, "Enum_Not_Found"}}) {
        EXPECT_EQ(EnumValueToText("Continue", c.value), c.text) << c.value;
    }
    // Names are compared with their case, and the text returned for failure is not itself a name.
    EXPECT_EQ(EnumTextToValue("Continue", "Seven"), 7);
    EXPECT_EQ(EnumTextToValue("Continue", "seven"), -1);
    EXPECT_EQ(EnumTextToValue("Continue", "Enum_Not_Found"), -1);
    EXPECT_EQ(EnumTextToValue("NoSuchType", "Five"), -1);
    EXPECT_EQ(EnumValueToText("NoSuchType", 5), "Enum_Not_Found");
}

TEST(EnumRegistry, CombinationsJoinNamesInBitOrder) {
    TempDir dir;
    // For type "cmob" the position decides the bit and the value attribute is ignored: Read is 1
    // despite its "100", Write is 2 and Run is 4.
    WriteFile(dir / "EnumCombine.xml", R"(<root enumfile="EnumCombine" desc="">
    <enum type="cmob" name="Rights" desc="">
        <data name="Read" value="100" desc="" />
        <data name="Write" desc="" />
        <data name="Run" desc="" />
    </enum>
    <enum type="other" name="Odd" desc=""><data name="X" value="1" /></enum>
</root>)");
    ASSERT_NE(LoadEnumFile((dir / "EnumCombine.xml").string()), nullptr);

    struct ToText {
        int value;
        const char* text;
    };
    // 5 is 1 + 4, hence Read and Run. 0 has no bit set, 8 sets only a bit without a name, and -1
    // sets unnamed bits besides the three named ones.
    for (const ToText& c : std::vector<ToText>{{1, "Read"},
                                               {5, "Read|Run"},
                                               {7, "Read|Write|Run"},
                                               {0, "Enum_Not_Found"},
                                               {8, "Enum_Not_Found"},
                                               {-1, "Enum_Not_Found"}}) {
        EXPECT_EQ(EnumValueToText("Rights", c.value), c.text) << c.value;
    }
    struct ToValue {
        const char* text;
        int value;
    };
    // Parts are trimmed and their bits combined with OR, so a repeated Run stays 4 instead of
    // adding up to 8. One unknown or empty part fails the whole text.
    for (const ToValue& c : std::vector<ToValue>{{"Read|Write|Run", 7},
                                                 {" Read | Write |Run ", 7},
                                                 {"Run", 4},
                                                 {"Run|Run", 4},
                                                 {"Read|Nope", -1},
                                                 {"Read||Run", -1},
                                                 {"", -1}}) {
        EXPECT_EQ(EnumTextToValue("Rights", c.text), c.value) << '"' << c.text << '"';
    }
    // The file loads, but a type that is neither "enum" nor "cmob" answers no lookup in either
    // direction.
    EXPECT_EQ(EnumValueToText("Odd", 1), "Enum_Not_Found");
    EXPECT_EQ(EnumTextToValue("Odd", "X"), -1);
}

TEST(EnumRegistry, CombinationsStopAtTheLastBitOfAnInt) {
    std::string file = R"(<root><enum type="cmob" name="ManyFlags" desc="">)";
    // Of the 40 names only F0 to F30 get a bit, which makes 31 entries; the next bit would be the
    // sign bit of an int.
    for (int i = 0; i < 40; ++i)
        file += "<data name=\"F" + std::to_string(i) + "\" />";
    file += "</enum></root>";
    TempDir dir;
    WriteFile(dir / "EnumManyFlags.xml", file);
    const EnumFileRecord* record = LoadEnumFile((dir / "EnumManyFlags.xml").string());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->types[0].entries.size(), 31u);
    EXPECT_EQ(EnumValueToText("ManyFlags", 1 << 30), "F30");
    // The first nine characters suffice to show bit order; sorted as text, F10 would follow F1.
    EXPECT_EQ(EnumValueToText("ManyFlags", 0x7fffffff).substr(0, 9), "F0|F1|F2|");
    EXPECT_EQ(EnumTextToValue("ManyFlags", "F31"), -1);
}

TEST(EnumRegistry, OneRecordPerFileNameAndNoneForFilesThatDoNotLoad) {
    TempDir dir;
    const std::string content = R"(<root><enum type="enum" name="Shared" desc=""><data name="A" /></enum></root>)";
    WriteFile(dir / "one" / "EnumShared.xml", content);
    WriteFile(dir / "two" / "ENUMSHARED.XML", content);
    const EnumFileRecord* first = LoadEnumFile((dir / "one" / "EnumShared.xml").string());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadEnumFile((dir / "two" / "ENUMSHARED.XML").string()), first);
    // No such file lies directly in this folder. The record is found by file name alone, without
    // folder or case.
    EXPECT_EQ(LoadEnumFile((dir / "ENUMSHARED.XML").string()), first) << "cached, not read again";

    EXPECT_EQ(LoadEnumFile(""), nullptr);
    // Named after the fresh folder: a run repeated in the same process must not find it cached already.
    const auto late = dir / ("EnumLate" + dir.path().filename().string() + ".xml");
    EXPECT_EQ(LoadEnumFile(late.string()), nullptr);
    WriteFile(dir / "EnumBroken.xml", "<root><enum");
    EXPECT_EQ(LoadEnumFile((dir / "EnumBroken.xml").string()), nullptr);
    WriteFile(late, content);
    EXPECT_NE(LoadEnumFile(late.string()), nullptr) << "a failed load leaves no record behind";
}

TEST(EnumRegistry, LowerCasingTouchesOnlyAsciiLetters) {
    // '@' and '[' are the direct neighbours of 'A' and 'Z' in ASCII, so a range that is off by one
    // would show here.
    std::string text = "AbZ\xD6\xD0@[";
    EXPECT_EQ(StrToLowerAscii(text), "abz\xD6\xD0@[");
}

} // namespace
