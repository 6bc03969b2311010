#include "core/XmlFile.h"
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
    for (const std::string& text : std::vector<std::string>{utf8 + "<a v=\"\xE4", utf8 + "<a>\xF0", utf8 + "<a \xF0",
                                                            "\xEF\xBB\xBF<\xE4", utf8 + "<a>&#x"}) {
        TiXmlDocument document;
        EXPECT_FALSE(ParseXmlText(document, text)) << text;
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
    ASSERT_TRUE(LoadXmlFile(fromFile, (dir / "a.xml").wstring()));
    EXPECT_STREQ(fromFile.RootElement()->Attribute("v"), "x\ny\nz");

    // The text ends at its first NUL byte.
    TiXmlDocument cut;
    ASSERT_TRUE(ParseXmlText(cut, std::string("<a />\0<b", 8)));
    EXPECT_EQ(cut.RootElement()->NextSiblingElement(), nullptr);
}

TEST(XmlFile, MissingEmptyOrUnnamedFilesDoNotLoadAndEmptyPathsDoNotSave) {
    TempDir dir;
    WriteFile(dir / "empty.xml", "");
    for (const std::wstring& path :
         {std::wstring(), (dir / "missing.xml").wstring(), (dir / "empty.xml").wstring(), dir.path().wstring()}) {
        TiXmlDocument document;
        EXPECT_FALSE(LoadXmlFile(document, path));
    }
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlElement("a"));
    EXPECT_FALSE(SaveXmlFile(document, L""));
    EXPECT_FALSE(SaveXmlFile(document, (dir / "no-such-folder" / "a.xml").wstring()));
}

} // namespace
