/*
 * Exercises file positions and line splitting on real files in temporary folders. The first test
 * takes one CWinFile through a fixed sequence of failed open, creation, writing, seeking, closing
 * and a truncating reopen, so each expected position depends on the bytes and the position left by
 * the step before. The line tests send bytes through a file on disk into CTextLineReader and
 * compare the lines it hands back, then use one reader for several loads, good and failed.
 */
#include "core/files/WinFile.h"
#include "core/files/TextLineReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(WinFile, OpenCloseAndPositions) {
    testsupport::TempDir dir;
    const auto path = (dir / "f").wstring();
    CWinFile file;
    EXPECT_FALSE(file.Open(path, false, false, GENERIC_READ));
    // Without an open file the two calls signal failure differently: Tell gives 4294967295, which
    // is 2^32 - 1 as a positive 64-bit number, while Seek gives -1. A caller that tests Tell for a
    // negative value misses the failure.
    EXPECT_EQ(file.Tell(), 4294967295LL);
    EXPECT_EQ(file.Seek(0, FILE_BEGIN), -1);
    EXPECT_FALSE(file.IsEof());

    ASSERT_TRUE(file.Open(path, true, false, GENERIC_READ | GENERIC_WRITE));
    EXPECT_TRUE(file.IsEof()); // empty file
    // The bytes go straight to the descriptor, past CWinFile. IsEof must still notice that
    // position 5 now equals size 5.
    ASSERT_EQ(write(file.Handle(), "hello", 5), 5);
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.Seek(1, FILE_BEGIN), 1);
    EXPECT_FALSE(file.IsEof());
    EXPECT_EQ(file.Seek(-2, FILE_END), 3);
    EXPECT_EQ(file.Seek(1, FILE_CURRENT), 4);
    // Positions past 4 GiB (the file stays sparse).
    const int64_t far = (int64_t{5} << 30) + 7;
    EXPECT_EQ(file.Seek(far, FILE_BEGIN), far);
    EXPECT_EQ(file.Tell(), far);
    file.Close();
    EXPECT_TRUE(file.Path().empty());

    CWinFile reopened(path); // opens an existing file without truncating it
    ASSERT_TRUE(reopened.IsOpen());
    // Still 5: seeking far past the end moved the position but wrote nothing, so the file did not
    // grow.
    EXPECT_EQ(reopened.Seek(0, FILE_END), 5);
    // Open is called while the object already holds the file. The third argument empties it, hence
    // the end at 0 below.
    ASSERT_TRUE(reopened.Open(path, false, true, GENERIC_READ | GENERIC_WRITE));
    EXPECT_EQ(reopened.Seek(0, FILE_END), 0);
}

std::vector<std::string> Lines(const std::string& bytes) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "list.txt", bytes);
    CTextLineReader reader;
    EXPECT_TRUE(reader.LoadFile((dir / "list.txt").wstring()));
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back(line);
    return lines;
}

TEST(TextLineReader, LineEnds) {
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        V expected;
    };
    const Case cases[] = {
        {"a\r\nb\nc", {"a", "b", "c"}}, // mixed ends, no final line end
        {"a\r\nb\n", {"a", "b"}},       // a final line end adds no empty line
        {"\r\r", {"", ""}},             // two lone CRs
        {"a\n\r\nb\r", {"a", "", "b"}}, // LF then CR LF: one empty line
        {"a\n\nb", {"a", "", "b"}},
        {"x\r", {"x"}},
        {"", {}},
        {std::string("z\0y\n", 4), {std::string("z\0y", 3)}}, // NUL is data
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(TextLineReader, MissingFileAndReuse) {
    testsupport::TempDir dir;
    CTextLineReader reader;
    std::string line;
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_FALSE(reader.LoadFile((dir / "missing").wstring()));
    testsupport::WriteFile(dir / "one", "first\nsecond");
    ASSERT_TRUE(reader.LoadFile((dir / "one").wstring()));
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "first");
    // A new load starts again at its own first line.
    testsupport::WriteFile(dir / "two", "other");
    ASSERT_TRUE(reader.LoadFile((dir / "two").wstring()));
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "other");
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_FALSE(reader.LoadFile((dir / "missing").wstring()));
    EXPECT_FALSE(reader.ReadLine(line));
}

} // namespace
