/*
 * Checks what ParseXmlText, LoadXmlFile and SaveXmlFile accept, and that oversized structures are
 * refused before TinyXML works on them. Most tests generate a text with a chosen nesting depth or
 * attribute count, parse it into a fresh TiXmlDocument and compare three signs: the return value,
 * the state of the document and the logged message. The pairs just inside and beyond a bound
 * matter most, because the depth count has to agree with TinyXML about which bytes are markup and
 * which are data. The last tests cover line ends, NUL bytes and unusable paths.
 */
#include "core/files/FileUtil.h"
#include "core/files/XmlFile.h"
#include "support/DebugLines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(XmlFile, TextEndingInsideAMultiByteCharacterFailsCleanly) {
    // TinyXML skips a whole UTF-8 sequence at once, also when the text ends after its first byte.
    const std::string utf8 = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    // In UTF-8 the byte \xE4 announces three bytes and \xF0 four, yet here they are the last ones,
    // so a reader that jumps by the announced length would land beyond the end of the text. The
    // fourth text selects UTF-8 by its byte-order mark alone, and the fifth stops inside a
    // hexadecimal entity.
    for (const std::string& text : std::vector<std::string>{utf8 + "<a v=\"\xE4", utf8 + "<a>\xF0", utf8 + "<a \xF0",
                                                            "\xEF\xBB\xBF<\xE4", utf8 + "<a>&#x"}) {
        TiXmlDocument document;
        EXPECT_FALSE(ParseXmlText(document, text)) << text;
    }
}

TEST(XmlFile, DeeplyNestedDocumentsAreRefusedWithoutExhaustingTheStack) {
    // The root adds one level, so 200 gives a depth of 201. With closed false every end tag is
    // left out; such a text must still be refused for its depth, not for being unfinished, since
    // the log message is expected for it too.
    auto nested = [](size_t levels, bool closed) {
        std::string text = "<root ver=\"1\">";
        for (size_t i = 0; i < levels; ++i)
            text += "<a>";
        for (size_t i = 0; closed && i < levels; ++i)
            text += "</a>";
        return closed ? text + "</root>" : text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // 10,000 elements but a depth of only three (root, a, b), which shows that the bound counts
    // open elements and not all elements.
    std::string manySiblings = "<root>";
    for (int i = 0; i < 5000; ++i)
        manySiblings += "<a><b /></a>";
    manySiblings += "</root>";
    // Nothing closes the pieces at the end. A piece whose end tag is hidden leaves one element
    // open, so 300 of them nest 300 deep; a piece whose end tag counts returns to the root each
    // time and stays shallow.
    auto repeated = [](const std::string& prefix, const std::string& piece, size_t count) {
        std::string text = prefix + "<root>";
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text + "</root>";
    };
    const std::string utf8 = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const std::string gb = R"(<?xml version="1.0" encoding="GB2312"?>)";
    // With UTF-8, \xE4 takes the next two bytes with it, here '<' and '/', so the end tag turns
    // into text. With GB2312 the same byte stands alone and the tag closes its element. \xC1, \xF5
    // and \xBF start no valid sequence, so they must not swallow what follows. The runs of 900 '<'
    // would exceed the bound if they were counted.
    const std::vector<Case> cases{
        {"within the limit", nested(200, true), true},
        {"tags inside a comment, CDATA and an attribute value nest nothing",
         "<root><!--" + std::string(900, '<') + "--><![CDATA[" + nested(300, true) + "]]><a v=\"" +
             std::string(900, '<') + "\" /></root>",
         true},
        {"end tags inside comments close nothing", repeated("", "<a><!--</a>-->", 300), false},
        {"end tags inside attribute values close nothing", repeated("", "<a v='</a>' w=\"/>\">", 300), false},
        {"a character cut short before an end tag closes nothing in UTF-8", repeated(utf8, "<a>\xE4</a>", 300), false},
        {"the same bytes close every element in GB2312", repeated(gb, "<a>\xE4</a>", 300), true},
        {"bytes that lead no UTF-8 sequence hide nothing", repeated(utf8, "<a>\xC1\xF5\xBF</a>", 300), true},
        {"many elements, little nesting", manySiblings, true},
        {"just beyond the limit", nested(300, true), false},
        {"far beyond the limit", nested(200000, true), false},
        {"far beyond the limit and cut short", nested(200000, false), false},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        // A new log for each case, in place before the parse: a message left over from a refused
        // case would fail the accepted ones.
        const testsupport::DebugLines log;
        EXPECT_EQ(ParseXmlText(document, c.text), c.accepted) << c.name;
        // A refusal leaves no root element, so a caller never gets the upper part of a document
        // that was too deep.
        EXPECT_EQ(document.RootElement() != nullptr, c.accepted) << c.name;
        EXPECT_EQ(log.Contains(L"XML 文档嵌套超过 256 层, 不予解析"), !c.accepted) << c.name;
    }
}

TEST(XmlFile, MarkupThatTinyXmlReadsAsDataNeitherOpensNorClosesElements) {
    // Each piece opens one element and holds an end tag that TinyXML reads as part of a value, a comment, an entity
    // or a character. The whole document is well-formed for TinyXML, so only the nesting bound can refuse it: at
    // 200 levels it parses, at 300 it must be refused, which it would not be if the hidden end tags were counted.
    struct Case {
        const char* name;
        std::string prolog;
        std::string piece;
    };
    const std::string utf8 = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    // The prologs matter as much as the pieces: they decide whether \xE4 is a lead byte at all.
    // The last two cases hide no end tag; there the question is where the declaration ends, since
    // a scan misled by the '>' or the lone quote would lose count of the elements after it.
    const std::vector<Case> cases{
        {"comment", "", "<a><!--</a>-->"},
        {"CDATA", "", "<a><![CDATA[</a>]]>"},
        {"quoted attribute values", "", "<a v='</a>' w=\"/></a>\">"},
        {"unknown tag", "", "<a><!x </a>"},
        {"decimal entity running to its last '#'", "", "<a>&#</a>#65;"},
        {"hexadecimal entity running to its last 'x'", "", "<a>&#x</a>x41;"},
        {"declaration inside an element", "", "<a><?xml version=\"</a>\"?>"},
        {"UTF-8 sequence swallowing the '<'", utf8, "<a>\xE4</a>"},
        {"two-byte UTF-8 lead swallowing the '<'", utf8, "<a>\xC2</a>"},
        {"four-byte UTF-8 lead swallowing the end tag's name", utf8, "<a>\xF4</a>"},
        {"UTF-8 named through an entity", R"(<?xml encoding="&#85;TF-8"?>)", "<a>\xE4</a>"},
        {"UTF-8 from a byte-order mark", "\xEF\xBB\xBF", "<a>\xE4</a>"},
        {"'>' inside the declaration's quoted version", R"(<?xml version="1>0"?>)", "<a>"},
        {"quote in a word the declaration skips", R"(<?xml x="a>)", "<a>"},
    };
    // The end tags after the pieces match the openings one for one. If the hidden tags were
    // counted as well, the depth would swing between one and two through all the pieces and never
    // reach the bound.
    auto document = [](const Case& c, size_t levels) {
        std::string text = c.prolog + "<root>";
        for (size_t i = 0; i < levels; ++i)
            text += c.piece;
        for (size_t i = 0; i < levels; ++i)
            text += "</a>";
        return text + "</root>";
    };
    for (const Case& c : cases) {
        TiXmlDocument shallow;
        EXPECT_TRUE(ParseXmlText(shallow, document(c, 200))) << c.name << ": " << shallow.ErrorDesc();
        TiXmlDocument deep;
        EXPECT_FALSE(ParseXmlText(deep, document(c, 300))) << c.name;
        EXPECT_FALSE(deep.Error()) << c.name << ": refused by the bound, not by the parser";
    }
}

TEST(XmlFile, ElementsWithThousandsOfAttributesAreRefusedBeforeParsing) {
    // TinyXML compares each new attribute with all earlier ones; 100,000 would take about a minute to parse.
    auto element = [](size_t attributes, const char* tail) {
        // Numbered names (a0, a1, ...) keep the attributes distinct, so none clashes with or
        // replaces another. The tail decides whether the element closes itself or has content.
        std::string text = "<root><server";
        for (size_t i = 0; i < attributes; ++i)
            text += " a" + std::to_string(i) + "=\"1\"";
        return text + tail + "</root>";
    };
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // 1000 lies just below the 1024 that the log message names. The commented copy has as many
    // attributes as the refused ones and must pass, because only real start tags count.
    const std::vector<Case> cases{
        {"a thousand attributes", element(1000, " />"), true},
        {"a hundred thousand attributes", element(100000, " />"), false},
        {"a hundred thousand attributes on an element with content", element(100000, ">x</server>"), false},
        {"the same inside a comment is only text", "<root><!--" + element(100000, " />") + "--></root>", true},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        const testsupport::DebugLines log;
        EXPECT_EQ(ParseXmlText(document, c.text), c.accepted) << c.name;
        EXPECT_FALSE(document.Error()) << c.name << ": refused by the bound, not by the parser";
        EXPECT_EQ(log.Contains(L"XML 元素的属性超过 1024 个, 不予解析"), !c.accepted) << c.name;
    }
}

TEST(XmlFile, FilesHaveTheirLineEndsNormalisedButTextInMemoryDoesNot) {
    const std::string text = "<a v=\"x\r\ny\rz\" />";
    TiXmlDocument fromText;
    ASSERT_TRUE(ParseXmlText(fromText, text));
    EXPECT_STREQ(fromText.RootElement()->Attribute("v"), "x\r\ny\rz");

    TempDir dir;
    WriteFile(dir / "a.xml", text);
    TiXmlDocument fromFile;
    // Loading from a file turns both the CR LF and the lone CR into a single LF, while the same
    // bytes parsed from memory above kept them.
    ASSERT_TRUE(LoadXmlFile(fromFile, (dir / "a.xml").wstring(), kSmallFileLimit));
    EXPECT_STREQ(fromFile.RootElement()->Attribute("v"), "x\ny\nz");

    // The text ends at its first NUL byte.
    TiXmlDocument cut;
    // The explicit length 8 covers five bytes of element, the NUL and "<b"; without it the string
    // would stop at the NUL and the case would test nothing.
    ASSERT_TRUE(ParseXmlText(cut, std::string("<a />\0<b", 8)));
    EXPECT_EQ(cut.RootElement()->NextSiblingElement(), nullptr);
}

TEST(XmlFile, MissingEmptyOrUnnamedFilesDoNotLoadAndEmptyPathsDoNotSave) {
    TempDir dir;
    WriteFile(dir / "empty.xml", "");
    // In order: no name, no such file, a file without content, and a folder in place of a file.
    for (const std::wstring& path :
         {std::wstring(), (dir / "missing.xml").wstring(), (dir / "empty.xml").wstring(), dir.path().wstring()}) {
        TiXmlDocument document;
        EXPECT_FALSE(LoadXmlFile(document, path, kSmallFileLimit));
    }
    TiXmlDocument document;
    // The document takes ownership of the element and deletes it. With valid content in place,
    // only the path can make the saves below fail.
    document.LinkEndChild(new TiXmlElement("a"));
    EXPECT_FALSE(SaveXmlFile(document, L""));
    EXPECT_FALSE(SaveXmlFile(document, (dir / "no-such-folder" / "a.xml").wstring()));
}

} // namespace
