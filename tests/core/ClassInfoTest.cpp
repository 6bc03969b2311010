/*
 * Tests the table that ties class members to XML: fields are registered with a type, a group index
 * and a member's address, and loading, saving and updating then work through those addresses.
 * Sample registers one member of every kind, while Document and Group build input around single
 * elements. Tests load such text into a fresh Sample, or save one object and read the file into
 * another. Members that a load does not touch must keep the values Sample starts with, which many
 * cases rely on.
 */
#include "core/settings/ClassInfo.h"
#include "core/settings/XmlConvBase.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// One member of every kind, registered the way the launcher's settings classes register theirs.
class Sample final : public XmlConvBase {
public:
    // Registration runs in the body, when the members, m_enumFile among them, already have their
    // values. The qualified call names this class's version, as a virtual call in a constructor
    // would not reach a derived one anyway.
    explicit Sample(std::string enumFile = "") : m_enumFile(std::move(enumFile)) { Sample::RegisterFields(); }

    void RegisterFields() override {
        CClassInfo& info = m_ClassInfo;
        // The arguments end up in the file as root version, root description, class file, class
        // name, enum file and class description, in that order.
        info.SetClassTexts(1, "sample root", "SampleFile", "Sample", m_enumFile, "");
        info.AddGroup("first", "");
        info.AddGroup("second", "");
        // The first argument is the group's index, and -1 means the group of the field before. So
        // number to access belong to "first" and ints to colours to "second".
        info.AddField(0, FieldInt, "", "number", "7", "a number", &number);
        info.AddField(-1, FieldString, "", "text", "", "", &text);
        info.AddField(-1, FieldBool, "", "flag", "", "", &flag);
        info.AddField(-1, FieldFloat, "", "real", "", "", &real);
        info.AddField(-1, FieldEnum, "Colour", "colour", "", "", &colour);
        info.AddField(-1, FieldComb, "Access", "access", "", "", &access);
        info.AddField(1, FieldVector, "int", "ints", "", "", &ints);
        info.AddField(-1, FieldVector, "string", "texts", "", "", &texts);
        info.AddField(-1, FieldVector, "bool", "bools", "", "", &bools);
        info.AddField(-1, FieldVector, "float", "floats", "", "", &floats);
        // For a vector the third argument is the element type, so the name of the enum moves to
        // the place where a scalar has its default text. Saving writes it as the value attribute.
        info.AddField(-1, FieldVector, "enum", "colours", "Colour", "", &colours);
    }

    // The start values differ from what the tests load, so an untouched member can be told from a
    // set one: number stays 7 and text stays "abc" after a refused load.
    int number = 7;
    std::string text = "abc";
    bool flag = true;
    float real = 1.5f;
    int colour = 1;
    // The value is a set of bits: with the names of the enum test, 3 is Read (1) plus Write (2).
    int access = 3;
    std::vector<int> ints{1, 2};
    std::vector<std::string> texts{"x"};
    std::vector<bool> bools{true, false};
    std::vector<float> floats{0.25f};
    std::vector<int> colours{0, 2};

private:
    std::string m_enumFile;
};

// A settings document around the given groups, with the given root attributes and class name.
std::string Document(const std::string& groups, const std::string& rootAttributes = R"(ver="1")",
                     const std::string& className = "Sample") {
    // The root attributes and the class name can be replaced because these are what a load checks
    // before it sets a member.
    return R"(<?xml version="1.0" encoding="GB2312" standalone="yes" ?>)"
           "\n<root " +
           rootAttributes + ">\n<class classfile=\"SampleFile\" name=\"" + className + "\" desc=\"\">\n" + groups +
           "</class>\n</root>\n";
}

std::string Group(const std::string& members, const std::string& name = "first") {
    return "<group name=\"" + name + "\" desc=\"\">\n" + members + "</group>\n";
}

// Leaves saved.xml in the given folder. Callers load that file afterwards, so the folder must
// outlive the call.
std::string SavedText(const XmlConvBase& settings, const TempDir& dir) {
    const auto path = dir / "saved.xml";
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile(path.wstring()));
    return ReadFile(path);
}

TEST(ClassInfo, ValueTextConversions) {
    struct BoolCase {
        const char* text;
        bool expected;
    };
    // Spaces are ignored even inside the word and case does not matter, but a tab does, so "true"
    // with a tab is false. Only the word counts: "1" and "yes" are false.
    for (const BoolCase& c : std::vector<BoolCase>{{"true", true},
                                                   {"TRUE", true},
                                                   {"  True  ", true},
                                                   {"t rue", true},
                                                   {"1", false},
                                                   {"yes", false},
                                                   {"", false},
                                                   {"true\t", false}}) {
        EXPECT_EQ(TextToBool(c.text), c.expected) << '"' << c.text << '"';
    }
    struct FloatCase {
        const char* text;
        float expected;
    };
    // Reading skips leading spaces and stops at the first character that fits no number: "
    // -1.5e2x" gives -1.5 times 100, and the x is dropped. Text without a number gives 0.
    for (const FloatCase& c : std::vector<FloatCase>{
             {"", 0}, {"2.7", 2.7f}, {"  -1.5e2x", -150}, {"+.5", 0.5f}, {"abc", 0}, {"12abc", 12}}) {
        EXPECT_EQ(TextToFloat(c.text), c.expected) << '"' << c.text << '"';
    }
    // Six decimals are written whatever the value. The float nearest 2.7 is slightly above it, and
    // the rounding hides that.
    EXPECT_EQ(FloatToText(2.7f), "2.700000");
    EXPECT_EQ(FloatToText(-0.5f), "-0.500000");
    EXPECT_EQ(BoolToText(true), "true");
    EXPECT_EQ(BoolToText(false), "false");
}

// GTK sets the player's locale for the whole process once the web engine library starts it; a setting written
// then keeps its decimal point where the locale writes a comma.
TEST(ClassInfo, FloatsAreWrittenWithADecimalPointWhateverTheProcessLocale) {
    TempDir locales;
    // The folder must carry the exact name later given to setlocale, because the C library looks
    // for that name under LOCPATH.
    const std::string made = (locales.path() / "de_DE.UTF-8").string();
    // Without the tool or its locale sources nothing can be tested, so the test is skipped instead
    // of failing.
    if (std::system(("localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "localedef could not make a locale with a decimal comma (package locales)";
    const ScopedEnv path("LOCPATH", locales.path().string());
    // Copied into a string at once, since the next setlocale call may overwrite the text the
    // pointer refers to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Both conversions run while the comma locale is set. The old one is put back before the
    // results are checked, so neither the checks nor later tests run under it.
    const std::string written = FloatToText(2.7f);
    const float read = TextToFloat(written);
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(written, "2.700000");
    EXPECT_EQ(read, 2.7f);
}

// The type the member was registered with decides how the value is read. The type attribute in the
// file does not, which the last case shows with "string" and 42.
TEST(ClassInfo, IntegerMembersReadDecimalOrHexWhateverTheFileType) {
    struct Case {
        const char* element;
        int expected;
    };
    // "0x10" is read as hex and gives 16, while "12abc" stops after the digits and gives 12. An
    // empty value is a value and sets 0, unlike a missing attribute, which keeps the member.
    for (const Case& c : std::vector<Case>{{R"(<data type="int" name="number" value="0x10" desc="" />)", 16},
                                           {R"(<data type="int" name="number" value="12abc" desc="" />)", 12},
                                           {R"(<data type="int" name="number" value="" desc="" />)", 0},
                                           {R"(<data type="int" name="number" value="-3" desc="" />)", -3},
                                           {R"(<data type="string" name="number" value="42" desc="" />)", 42}}) {
        // A new object for each case, so no result can come from the case before.
        Sample sample;
        ASSERT_TRUE(sample.m_ClassInfo.LoadValueFromText(Document(Group(std::string(c.element) + "\n")), 1));
        EXPECT_EQ(sample.number, c.expected) << c.element;
    }
}

TEST(ClassInfo, LoadChecksRootVersionAndClassNameBeforeSettingAnything) {
    const std::string setNumber = Group(R"(<data type="int" name="number" value="5" desc="" />)"
                                        "\n");
    struct Case {
        const char* name;
        std::string xml;
        bool loads;
        int number;
    };
    // The version is compared as a number, so "0x1" passes, but the class name is compared with
    // case. The names of the root and of the group do not matter. Where 7 is expected, the load
    // left the member's start value in place.
    const std::vector<Case> cases{
        {"version 1", Document(setNumber), true, 5},
        {"version written in hex", Document(setNumber, R"(ver="0x1")"), true, 5},
        {"version 2", Document(setNumber, R"(ver="2")"), false, 7},
        {"no version", Document(setNumber, R"(desc="")"), false, 7},
        {"class name differs in case", Document(setNumber, R"(ver="1")", "sample"), false, 7},
        {"no class element", R"(<root ver="1"><group name="first" /></root>)", false, 7},
        {"root of another name", R"(<settings ver="1"><class name="Sample">)" + setNumber + "</class></settings>", true,
         5},
        {"member in another group", Document(Group(R"(<data type="int" name="number" value="5" />)", "second")), true,
         5},
        {"later duplicate wins",
         Document(Group(R"(<data type="int" name="number" value="4" /><data type="int" name="number" value="5" />)")),
         true, 5},
        {"element without value keeps the member", Document(Group(R"(<data type="int" name="number" />)")), true, 7},
        {"empty text", "", false, 7},
        {"not XML", "number=5", false, 7},
    };
    for (const Case& c : cases) {
        Sample sample;
        EXPECT_EQ(sample.m_ClassInfo.LoadValueFromText(c.xml, 1), c.loads) << c.name;
        EXPECT_EQ(sample.number, c.number) << c.name;
        // None of the documents names this member, so it must keep its value whether the load
        // succeeds or not.
        EXPECT_EQ(sample.text, "abc") << c.name;
    }
}

// Classes are counted from 1, even when they share a name. Asking for the second must not apply
// the first one's number="1", so number stays 7, and the unknown entries with 9 must not reach it
// either.
TEST(ClassInfo, LoadPicksTheRequestedClassAndSkipsUnknownElements) {
    const std::string xml = R"(<root ver="1">
        <class name="Sample"><group><data type="int" name="number" value="1" /></group></class>
        <class name="Sample"><group>
            <data type="int" name="unknown" value="9" />
            <other name="number" value="9" />
            <data type="string" name="text" value="second" />
        </group></class>
    </root>)";
    Sample sample;
    ASSERT_TRUE(sample.m_ClassInfo.LoadValueFromText(xml, 2));
    EXPECT_EQ(sample.number, 7);
    EXPECT_EQ(sample.text, "second");
    // The document holds two classes, so 3 lies past the end and 0 before the start.
    EXPECT_FALSE(sample.m_ClassInfo.LoadValueFromText(xml, 3));
    EXPECT_FALSE(sample.m_ClassInfo.LoadValueFromText(xml, 0));
}

TEST(ClassInfo, VectorElementsFollowTheFileElementType) {
    struct Case {
        const char* name;
        const char* data;
        std::vector<std::string> texts;
    };
    // An element type that is missing, unknown or of other storage leaves the old contents alone.
    // A matching type replaces them, so without vec elements the member becomes empty. A vec
    // without a value adds no entry.
    const std::vector<Case> cases{
        {"string without vec empties the member", R"(<data type="vector" eref="string" name="texts" />)", {}},
        {"vec elements in order, one without value skipped",
         R"(<data type="vector" eref="string" name="texts"><vec value="a" /><vec /><vec value="b" /></data>)",
         {"a", "b"}},
        {"no element type keeps the member", R"(<data type="vector" name="texts"><vec value="a" /></data>)", {"x"}},
        {"unknown element type keeps the member",
         R"(<data type="vector" eref="double" name="texts"><vec value="a" /></data>)",
         {"x"}},
        {"element type of other storage keeps the member",
         R"(<data type="vector" eref="int" name="texts"><vec value="1" /></data>)",
         {"x"}},
        {"vector in the file for a scalar member", R"(<data type="vector" eref="string" name="text" />)", {"x"}},
    };
    // The load succeeds in each case: an element that does not fit is passed over and does not
    // fail the document.
    for (const Case& c : cases) {
        Sample sample;
        ASSERT_TRUE(sample.m_ClassInfo.LoadValueFromText(Document(Group(c.data)), 1)) << c.name;
        EXPECT_EQ(sample.texts, c.texts) << c.name;
        EXPECT_EQ(sample.text, "abc") << c.name;
    }

    Sample sample;
    // The vectors are registered in the second group but stand in "first" here, and still load.
    // Elements follow the scalar rules: "0x10" is 16, " True" is true and "no" is false.
    ASSERT_TRUE(sample.m_ClassInfo.LoadValueFromText(
        Document(Group(R"(<data type="vector" eref="int" name="ints"><vec value="0x10" /><vec value="3" /></data>
                          <data type="vector" eref="bool" name="bools"><vec value=" True" /><vec value="no" /></data>
                          <data type="vector" eref="float" name="floats"><vec value="2.5" /></data>)")),
        1));
    EXPECT_EQ(sample.ints, (std::vector<int>{16, 3}));
    EXPECT_EQ(sample.bools, (std::vector<bool>{true, false}));
    EXPECT_EQ(sample.floats, (std::vector<float>{2.5f}));
}

// Uses a bare CClassInfo with local variables, so group indexes can be chosen freely, including
// one that does not exist.
TEST(ClassInfo, SaveWritesMembersIntoGroupsByTheirIndex) {
    CClassInfo info;
    int a = 1, b = -2, c = 3, unknownType = 4, noGroup = 5, afterNoGroup = 6;
    info.SetClassTexts(1, "r", "F", "N", "", "d");
    info.AddGroup("g0", "");
    info.AddGroup("g1", "one");
    info.AddGroup("g2", "");
    info.AddField(0, FieldInt, "", "a", "", "", &a);
    info.AddField(-1, FieldInt, "", "b", "", "", &b);
    info.AddField(2, FieldInt, "", "c", "", "", &c);
    // 9 is no known field type. The entry is still written, with empty type and value, into g2,
    // the group of the field before it.
    info.AddField(-1, 9, "", "unknownType", "", "", &unknownType);
    // Only indexes 0 to 2 exist, so this field is left out of the file. The next one inherits the
    // 5 through -1 and is left out as well.
    info.AddField(5, FieldInt, "", "noGroup", "", "", &noGroup);
    info.AddField(-1, FieldInt, "", "afterNoGroup", "", "", &afterNoGroup);

    TempDir dir;
    ASSERT_TRUE(info.SaveFile((dir / "out.xml").wstring()));
    // The comparison is exact, so attribute order, four-space indents, the short form of the empty
    // group g1 and the final line end are all part of the format.
    EXPECT_EQ(ReadFile(dir / "out.xml"), R"(<?xml version="1.0" encoding="GB2312" standalone="yes" ?>
<root desc="r" ver="1">
    <class classfile="F" name="N" desc="d">
        <group name="g0" desc="">
            <data type="int" name="a" value="1" desc="" />
            <data type="int" name="b" value="-2" desc="" />
        </group>
        <group name="g1" desc="one" />
        <group name="g2" desc="">
            <data type="int" name="c" value="3" desc="" />
            <data type="" name="unknownType" value="" desc="" />
        </group>
    </class>
</root>
)");
    // An empty path is refused with false.
    EXPECT_FALSE(info.SaveFile(L""));
}

TEST(ClassInfo, SavedValuesLoadBackIntoAFreshObject) {
    Sample written;
    written.number = -12;
    // Holds the characters that have a meaning in XML. Line break and tab matter too: a conforming
    // parser turns them into spaces inside an attribute unless they are written as character
    // references.
    written.text = "a&b <c> \"d\" 'e'\n\tf";
    written.flag = false;
    written.real = 2.7f;
    // Includes the largest 32-bit int, so a conversion that overflowed would show.
    written.ints = {0, -1, 0x7fffffff};
    // The empty string must come back as an entry of its own. It is saved with an empty value,
    // which differs from a vec without the attribute, which loading skips.
    written.texts = {"", "one", "two"};
    written.bools = {false, true, true};
    written.floats = {-3.25f, 100};
    TempDir dir;
    const std::string text = SavedText(written, dir);
    // Six decimals are enough here, because "2.700000" reads back as exactly the float 2.7f.
    EXPECT_NE(text.find(R"(<data type="float" name="real" value="2.700000" desc="" />)"), std::string::npos);

    Sample read;
    ASSERT_TRUE(read.LoadFile((dir / "saved.xml").wstring()));
    EXPECT_EQ(read.number, -12);
    EXPECT_EQ(read.text, written.text);
    EXPECT_FALSE(read.flag);
    EXPECT_EQ(read.real, 2.7f);
    EXPECT_EQ(read.ints, written.ints);
    EXPECT_EQ(read.texts, written.texts);
    EXPECT_EQ(read.bools, written.bools);
    EXPECT_EQ(read.floats, written.floats);
}

// Updating edits the file in place and does not write it anew: only the values of registered
// members that the file already holds change. Other attributes, unknown elements and unknown
// members stay.
TEST(ClassInfo, UpdateRewritesOnlyValuesOfRegisteredMembers) {
    TempDir dir;
    const auto path = dir / "update.xml";
    WriteFile(path, Document(Group(R"(<data type="int" name="number" value="1" desc="kept" extra="x" />
<data type="int" name="unknown" value="1" />
<data type="vector" eref="string" name="texts" value=""><note /><vec value="old1" /><vec value="old2" /></data>
)") + "<unknown />\n"));
    Sample sample;
    sample.number = 2;
    // One entry against two in the file, so both old vec elements must go and not only the first
    // be overwritten.
    sample.texts = {"new"};
    ASSERT_TRUE(sample.m_ClassInfo.UpdateFile(path.wstring(), 1));
    // The note element inside the vector survives and the new vec follows it. Members the file
    // lacks, such as text, are not added. The layout is normalised to the indents of a saved file.
    EXPECT_EQ(ReadFile(path), R"(<?xml version="1.0" encoding="GB2312" standalone="yes" ?>
<root ver="1">
    <class classfile="SampleFile" name="Sample" desc="">
        <group name="first" desc="">
            <data type="int" name="number" value="2" desc="kept" extra="x" />
            <data type="int" name="unknown" value="1" />
            <data type="vector" eref="string" name="texts" value="">
                <note />
                <vec value="new" />
            </data>
        </group>
        <unknown />
    </class>
</root>
)");
}

TEST(ClassInfo, UpdateAppendsTheNextMissingClassAndRefusesOtherMismatches) {
    TempDir dir;
    const auto path = dir / "update.xml";
    // The root has the right version but no class, so class 1 is the next missing one and gets
    // appended behind the element already there.
    WriteFile(path, "<root ver=\"1\">\n    <other />\n</root>\n");
    Sample written;
    written.number = 99;
    ASSERT_TRUE(written.m_ClassInfo.UpdateFile(path.wstring(), 1));
    Sample read;
    ASSERT_TRUE(read.LoadFile(path.wstring()));
    EXPECT_EQ(read.number, 99);
    EXPECT_NE(ReadFile(path).find("<other />"), std::string::npos);

    struct Case {
        const char* name;
        std::string content;
        int classNumber;
    };
    // The file in the third case holds one class, so 2 could be appended, but 3 would leave a gap
    // and is refused.
    const std::vector<Case> refused{
        {"version differs", Document(Group(""), R"(ver="2")"), 1},
        {"class name differs", Document(Group(""), R"(ver="1")", "Other"), 1},
        {"class number beyond the next one", Document(Group("")), 3},
        {"not XML", "not xml at all", 1},
    };
    for (const Case& c : refused) {
        WriteFile(path, c.content);
        EXPECT_FALSE(written.m_ClassInfo.UpdateFile(path.wstring(), c.classNumber)) << c.name;
        // A refused update must leave the file as it was, down to its layout, even though an
        // accepted one would reformat it.
        EXPECT_EQ(ReadFile(path), c.content) << c.name;
    }
    // Updating needs an existing file and does not create one.
    EXPECT_FALSE(written.m_ClassInfo.UpdateFile((dir / "missing.xml").wstring(), 1));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.xml"));
}

// Saving turns numbers into names from the enum file and loading turns them back, so both objects
// need the path of that file.
TEST(ClassInfo, EnumMembersUseNamesOnlyWithTheirEnumFile) {
    TempDir dir;
    const auto enumPath = dir / "ClassInfoTestEnums.xml";
    // The place in the list gives the value: Red is 0, Green 1 and Blue 2. For Access each place
    // is a bit: Read 1, Write 2, Run 4.
    WriteFile(enumPath, R"(<enums enumfile="ClassInfoTestEnums" desc="">
    <enum type="enum" name="Colour" desc=""><data name="Red" /><data name="Green" /><data name="Blue" /></enum>
    <enum type="cmob" name="Access" desc=""><data name="Read" /><data name="Write" /><data name="Run" /></enum>
</enums>)");

    Sample named(enumPath.string());
    named.colour = 2;
    // 5 is 1 + 4, so the saved text is "Read|Run" without Write.
    named.access = 5;
    named.colours = {2, 0};
    const std::string text = SavedText(named, dir);
    EXPECT_NE(text.find("eref=\"" + enumPath.string() + "\""), std::string::npos);
    EXPECT_NE(text.find(R"(<data type="enum" eref="Colour" name="colour" value="Blue" desc="" />)"), std::string::npos);
    EXPECT_NE(text.find(R"(<data type="comb" eref="Access" name="access" value="Read|Run" desc="" />)"),
              std::string::npos);
    // The entries keep their order: 2 and 0 become Blue and Red. The value attribute carries the
    // enum's name, as registered.
    EXPECT_NE(text.find(R"(name="colours" value="Colour" desc="">
                <vec value="Blue" />
                <vec value="Red" />)"),
              std::string::npos);
    Sample readNamed(enumPath.string());
    ASSERT_TRUE(readNamed.LoadFile((dir / "saved.xml").wstring()));
    EXPECT_EQ(readNamed.colour, 2);
    EXPECT_EQ(readNamed.access, 5);
    EXPECT_EQ(readNamed.colours, (std::vector<int>{2, 0}));

    // Without an enum file a scalar is written empty and not read; vector elements travel in decimal.
    Sample plain((dir / "NoSuchEnums.xml").string());
    // Differs from the start value 1, so the check after loading can tell whether the saved 2 came
    // through.
    plain.colour = 2;
    plain.colours = {2, 0};
    const std::string plainText = SavedText(plain, dir);
    EXPECT_NE(plainText.find(R"(name="colour" value="" desc="")"), std::string::npos);
    Sample readPlain((dir / "NoSuchEnums.xml").string());
    ASSERT_TRUE(readPlain.LoadFile((dir / "saved.xml").wstring()));
    // The start value, not the saved 2: the empty text must not be read as 0 either. The vector
    // does come back, because its entries were written as numbers.
    EXPECT_EQ(readPlain.colour, 1);
    EXPECT_EQ(readPlain.colours, (std::vector<int>{2, 0}));
}

} // namespace
