/*
 * Builds small archives with DzWriter or WriteDzFile and checks what ExtractZipToDir makes of them
 * on disk. Most tests hand a list of entries to the fixture's Extract, which writes a.dz in a
 * temporary folder and unpacks it into "dest" beside it; the test then looks at the result and the
 * tree. The damage test reuses that a.dz as raw bytes, so its first Extract has to succeed before
 * there is anything to cut or flip. The destination is not cleared between two calls of Extract,
 * which the tests that call it repeatedly have to allow for.
 */
#include "patch/DiffFileWriters.h"
#include "update/formats/DzFile.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// One entry to write. rawName goes to the writer as bytes without conversion, and utf8 tells it
// which encoding to declare for them, so a test can write names in either encoding.
struct ZipEntry {
    std::string rawName;
    std::string content;
    bool utf8 = true;
    uint32_t attributes = 0;
};

class DzFileTest : public ::testing::Test {
protected:
    // Writes the entries as an archive and extracts it into "dest".
    bool Extract(const std::vector<ZipEntry>& entries) {
        // The writer's steps use EXPECT, so a failed write marks the test but the extraction still
        // runs and its result is returned. Close has to come before the extraction, which opens
        // the archive again by path.
        DzWriter writer;
        EXPECT_TRUE(writer.Create(m_Temp / "a.dz"));
        for (const ZipEntry& entry : entries)
            EXPECT_TRUE(writer.AddEntry(entry.rawName, entry.content, entry.utf8, entry.attributes));
        EXPECT_TRUE(writer.Close());
        return ExtractZipToDir((m_Temp / "a.dz").wstring(), Dest().wstring());
    }
    fs::path Dest() const { return m_Temp / "dest"; }

    TempDir m_Temp;
};

TEST_F(DzFileTest, AnArchiveWithoutEntriesExtractsNothing) {
    // is_empty throws for a path that does not exist, so the folder is made first, whether or not
    // the extraction would make it.
    fs::create_directories(Dest());
    ASSERT_TRUE(Extract({}));
    EXPECT_TRUE(fs::is_empty(Dest()));
}

TEST_F(DzFileTest, NamesFoldersAndEmptyNamesAreReadAsWritten) {
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87.txt"; // 中文.txt in UTF-8
    ASSERT_TRUE(Extract({
        {chinese, "utf8", true},
        {"\x82\x80.txt", "cp437", false}, // without bit 11 the bytes are code page 437: "éÇ.txt"
        {"plain/", "", true, 0},          // a trailing slash makes a folder
        {"attr", "", true, 0x10},         // so does the directory attribute
        {"", "skipped", true},
        {"/rooted/file.bin", "rooted", true}, // a leading separator is the destination itself
        {"sub\\back.txt", "back", true},
    }));
    EXPECT_EQ(ReadFile(Dest() / "中文.txt"), "utf8");
    EXPECT_EQ(ReadFile(Dest() / "éÇ.txt"), "cp437");
    EXPECT_TRUE(fs::is_directory(Dest() / "plain"));
    EXPECT_TRUE(fs::is_directory(Dest() / "attr"));
    EXPECT_EQ(ReadFile(Dest() / "rooted" / "file.bin"), "rooted");
    EXPECT_EQ(ReadFile(Dest() / "sub" / "back.txt"), "back");
}

TEST_F(DzFileTest, AnEntryLeadingOutsideStopsTheExtraction) {
    // A link inside the destination that points out of it: the name "link/x.txt" has no ".." and
    // looks harmless as text, so that case can be refused just by looking at the file system.
    fs::create_directories(m_Temp / "outside");
    fs::create_directories(Dest());
    fs::create_directory_symlink(m_Temp / "outside", Dest() / "link");
    // "../destX/y.txt" leads to a sibling whose name begins with "dest". A check that compared the
    // two paths as plain text prefixes would accept it.
    const std::string escapes[] = {"../x.txt", "a/../../x.txt", "../destX/y.txt", "..\\x.txt", "C:/x.txt",
                                   "link/x.txt"};
    for (const std::string& escape : escapes) {
        // The destination outlives the round, so the file of the previous round is removed;
        // finding it afterwards proves that this round wrote it.
        fs::remove_all(Dest() / "before.txt");
        EXPECT_FALSE(Extract({{"before.txt", "1"}, {escape, "evil"}, {"after.txt", "2"}})) << escape;
        EXPECT_EQ(ReadFile(Dest() / "before.txt"), "1") << escape; // entries written before stay
        EXPECT_FALSE(fs::exists(Dest() / "after.txt")) << escape;
    }
    // Several of the names, such as "../x.txt" and "a/../../x.txt", resolve to this same path
    // beside the destination.
    EXPECT_FALSE(fs::exists(m_Temp / "x.txt"));
    EXPECT_FALSE(fs::exists(m_Temp / "destX"));
    EXPECT_TRUE(fs::is_empty(m_Temp / "outside"));
}

TEST_F(DzFileTest, DamagedOrCutArchivesFail) {
    // The bytes repeat every 8192 positions, since 8192 * 7919 >> 5 is 7919 * 256, a multiple of
    // 256. Byte 1 is 7919 >> 5 = 247.
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) >> 5);
    ASSERT_TRUE(Extract({{"one.bin", content}, {"two.bin", "second"}}));
    const std::string archive = ReadFile(m_Temp / "a.dz");

    // A flipped byte in the middle of the first entry's data: bad data or a CRC mismatch, never success.
    std::string damaged = archive;
    // XOR with a value other than zero changes the byte whatever it was, so the damage is real for
    // any archive content.
    damaged[archive.size() / 3] = static_cast<char>(damaged[archive.size() / 3] ^ 0x55);
    WriteFile(m_Temp / "damaged.dz", damaged);
    EXPECT_FALSE(ExtractZipToDir((m_Temp / "damaged.dz").wstring(), (m_Temp / "out-damaged").wstring()));

    // Cut at the local headers, inside the data and inside the central directory.
    const size_t central = archive.rfind(std::string("PK\1\2", 4), archive.rfind(std::string("PK\1\2", 4)) - 1);
    // A local header has 30 fixed bytes, so a cut at 10 falls inside the first one. An end record
    // without a comment takes 22 bytes, so the last cut leaves the entries and the central
    // directory whole and removes just that record.
    for (size_t cut : {size_t{0}, size_t{10}, size_t{40}, archive.size() / 2, central, central + 20,
                       archive.size() - 22}) {
        WriteFile(m_Temp / "cut.dz", archive.substr(0, cut));
        EXPECT_FALSE(ExtractZipToDir((m_Temp / "cut.dz").wstring(), (m_Temp / "out-cut").wstring())) << cut;
    }
    EXPECT_FALSE(ExtractZipToDir((m_Temp / "missing.dz").wstring(), Dest().wstring()));
}

TEST_F(DzFileTest, FolderRoundTripThroughTheMaker) {
    const fs::path source = m_Temp / "source";
    WriteFile(source / "a" / "深" / "文件.txt", "deep");
    // An empty file and an empty folder have no content that would bring them along, so they
    // survive the round trip just if the maker writes entries for them.
    WriteFile(source / "empty.dat", "");
    fs::create_directories(source / "only-folder");
    std::string error;
    ASSERT_TRUE(WriteDzFile(source, m_Temp / "tree.dz", error)) << error;
    ASSERT_TRUE(ExtractZipToDir((m_Temp / "tree.dz").wstring(), Dest().wstring()));
    EXPECT_EQ(ReadFile(Dest() / "a" / "深" / "文件.txt"), "deep");
    EXPECT_TRUE(fs::exists(Dest() / "empty.dat"));
    EXPECT_EQ(fs::file_size(Dest() / "empty.dat"), 0u);
    EXPECT_TRUE(fs::is_directory(Dest() / "only-folder"));
}

} // namespace
