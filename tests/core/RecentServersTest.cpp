/*
 * Checks the per-group XML file of recently played servers by saving entries and reading the file
 * back. The fixture points the program folder at a temporary one, so the saves land there, and
 * resets it afterwards. Some tests compare the raw text, to pin down the layout, and others just
 * the id and name of each item in file order.
 */
#include "core/serverlist/RecentServers.h"
#include "core/files/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class RecentServersTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(m_dir.wide()); }
    void TearDown() override { SetProgramFolder({}); }
    // The number in the file name is the first argument of SaveRecentServer, so each test here has
    // to save under "12".
    std::filesystem::path File() const { return m_dir / "data" / "recent" / "recentsvr12.xml"; }
    // "id/name" of every item, in file order.
    std::vector<std::string> Items() const {
        TiXmlDocument document;
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. If loading
        // fails there is no root and the list comes back empty.
        EXPECT_TRUE(document.LoadFile(File().string().c_str()));
        std::vector<std::string> out;
        const TiXmlElement* root = document.FirstChildElement("root");
        // Both attributes must be present on each item: Attribute gives null for a missing one,
        // and a string must not be built from null.
        for (const TiXmlElement* item = root != nullptr ? root->FirstChildElement("item") : nullptr; item != nullptr;
             item = item->NextSiblingElement("item"))
            out.push_back(std::string(item->Attribute("id")) + "/" + item->Attribute("name"));
        return out;
    }
    TempDir m_dir;
};

TEST_F(RecentServersTest, FirstSaveCreatesTheFile) {
    SaveRecentServer("12", "101", "long<teng>", "new", "res1", "1.0.7");
    // The angle brackets in the name must be escaped, or the file could not be parsed at the next
    // save.
    EXPECT_EQ(ReadFile(File()), "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
                                "<root>\n"
                                "    <item id=\"101\" name=\"long&lt;teng&gt;\" flag=\"new\" res=\"res1\" "
                                "clientverno=\"1.0.7\" />\n"
                                "</root>\n");
}

TEST_F(RecentServersTest, NewestFirstWithoutDuplicates) {
    SaveRecentServer("12", "1", "A", "", "", "");
    SaveRecentServer("12", "2", "B", "", "", "");
    SaveRecentServer("12", "1", "A", "hot", "", "");
    SaveRecentServer("12", "1", "A-other-name", "", "", "");
    // An entry is a duplicate only if id and name both match. The third save moves "1/A" in front
    // of "2/B"; the fourth has the same id but another name and becomes an entry of its own.
    EXPECT_EQ(Items(), (std::vector<std::string>{"1/A-other-name", "1/A", "2/B"}));

    // Every server played stays listed: the file keeps them all.
    for (int i = 10; i < 60; ++i)
        SaveRecentServer("12", std::to_string(i), "S", "", "", "");
    const std::vector<std::string> items = Items();
    // The 3 entries from above plus the 50 with ids 10 to 59. The last one saved is in front, and
    // "2/B" has moved to the end.
    ASSERT_EQ(items.size(), 53u);
    EXPECT_EQ(items.front(), "59/S");
    EXPECT_EQ(items.back(), "2/B");
}

TEST_F(RecentServersTest, DamagedOrForeignFiles) {
    // Not well-formed: replaced by a new file with the one item.
    WriteFile(File(), "<root><item id=\"1\"");
    SaveRecentServer("12", "3", "C", "", "", "");
    EXPECT_EQ(Items(), (std::vector<std::string>{"3/C"}));

    // Another top element: saved back without the item.
    WriteFile(File(), "<other><item id=\"1\" name=\"A\" /></other>");
    SaveRecentServer("12", "3", "C", "", "", "");
    // The file is written again even so, which is why the expected text has TinyXML's line breaks
    // and indentation.
    EXPECT_EQ(ReadFile(File()), "<other>\n    <item id=\"1\" name=\"A\" />\n</other>\n");

    // Other elements under root stay where they are; the item goes before the first item.
    WriteFile(File(), "<root><note/><item id=\"1\" name=\"A\"/></root>");
    SaveRecentServer("12", "3", "C", "", "", "");
    EXPECT_EQ(Items(), (std::vector<std::string>{"3/C", "1/A"}));
    // Items looks just at item elements, so the note is searched for in the raw text, in the form
    // TinyXML writes it.
    EXPECT_NE(ReadFile(File()).find("<note />"), std::string::npos);
}

} // namespace
