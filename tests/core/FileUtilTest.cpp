/*
 * Exercises the file helpers on real files: creating and removing folders, listing, whole-file
 * reads and writes, and existence checks. Much of it concerns what must not happen, such as
 * following a link out of a folder, blocking on a FIFO or reading past a size bound. Tests that
 * remove things keep an "outside" folder next to the one being emptied and read its files again
 * afterwards. The helpers take wide strings, so paths are converted at each call.
 */
#include "core/files/FileUtil.h"
#include "support/DebugLines.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(FileUtil, CreateDirectoriesLeavesTheFileNameAlone) {
    testsupport::TempDir dir;
    // With true the last component counts as a file name and only its parents are created; with
    // false the whole path becomes folders.
    EXPECT_TRUE(CreateDirectories((dir / "a" / "b" / "file.txt").wstring(), true));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_FALSE(fs::exists(dir / "a" / "b" / "file.txt"));
    EXPECT_TRUE(CreateDirectories((dir / "c" / "d").wstring(), false));
    EXPECT_TRUE(fs::is_directory(dir / "c" / "d"));
    testsupport::WriteFile(dir / "plain", "x");
    EXPECT_FALSE(CreateDirectories((dir / "plain" / "sub").wstring(), false)); // a file blocks the chain
}

TEST(FileUtil, RemoveDirKeepsChosenFilesAndNeverFollowsLinksOut) {
    testsupport::TempDir dir;
    const fs::path outside = dir / "outside";
    testsupport::WriteFile(outside / "precious.txt", "keep me");
    const fs::path top = dir / "top";
    testsupport::WriteFile(top / "a.txt", "a");
    testsupport::WriteFile(top / "sub" / "keep.dat", "k");
    testsupport::WriteFile(top / "sub" / "drop.dat", "d");
    testsupport::WriteFile(top / "empty" / "deeper" / "x", "x");
    fs::create_symlink(outside, top / "sub" / "linkdir");
    fs::create_symlink(outside / "precious.txt", top / "keep.dat.link");
    // On POSIX systems removing a file needs write permission on its folder, not on the file.
    chmod((top / "a.txt").c_str(), 0444); // read-only files do not block removal

    // The kept name is a bare file name that applies at any depth. The call reports success
    // although "top" and "sub" have to stay for keep.dat.
    EXPECT_TRUE(CFilePathMgr::RemoveDirOrFile(top.wstring(), false, {L"keep.dat"}));
    EXPECT_TRUE(fs::exists(top / "sub" / "keep.dat"));
    EXPECT_FALSE(fs::exists(top / "a.txt"));
    EXPECT_FALSE(fs::exists(top / "sub" / "drop.dat"));
    EXPECT_FALSE(fs::exists(top / "empty"));
    EXPECT_EQ(testsupport::ReadFile(outside / "precious.txt"), "keep me");

    // Nothing kept: the whole folder goes, links removed as links.
    EXPECT_TRUE(CFilePathMgr::RemoveDirOrFile(top.wstring(), false, {}));
    // symlink_status looks at the link itself. A plain exists() follows it and would also report a
    // leftover dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    EXPECT_EQ(testsupport::ReadFile(outside / "precious.txt"), "keep me");

    // A path that is itself a link to a folder loses the link only.
    fs::create_symlink(outside, dir / "alias");
    EXPECT_TRUE(CFilePathMgr::RemoveDirOrFile((dir / "alias").wstring(), false, {}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "alias")));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));

    // A missing path and an empty one count as success, since there is nothing left to remove.
    EXPECT_TRUE(CFilePathMgr::RemoveDirOrFile((dir / "missing").wstring(), false, {}));
    EXPECT_TRUE(CFilePathMgr::RemoveDirOrFile(L"", false, {}));
}

TEST(FileUtil, RemovalBelowAFolderStopsAtLinkedFoldersAndRemovesLinksAsLinks) {
    testsupport::TempDir dir;
    const fs::path outside = dir / "outside";
    testsupport::WriteFile(outside / "SvrListBak" / "b.xml", "theirs");
    testsupport::WriteFile(outside / "keep.txt", "theirs");
    const fs::path base = dir / "base";
    testsupport::WriteFile(base / "own" / "deep" / "x.txt", "ours");
    fs::create_symlink(outside / "keep.txt", base / "own" / "deep" / "inner-link");
    fs::create_symlink(outside, base / "linked");
    fs::create_symlink(outside, base / "own" / "last-link");
    struct Case {
        const char* relative;
        bool result;
        fs::path gone; // empty: nothing below `base` goes
    };
    const Case cases[] = {
        {"linked/SvrListBak", false, {}},       // a linked folder on the way
        {"linked/../own", false, {}},           // no climbing out
        {"own/last-link", true, base / "own" / "last-link"},
        {"own/missing/x", true, {}},
        {"own", true, base / "own"},
    };
    // The order matters: "own" comes last because it removes the folder in which the earlier cases
    // find their link. A link is refused as a step on the way but removed when it is the last
    // component.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(RemoveBelowFolder(base.wstring(), fs::path(c.relative).wstring()), c.result);
        if (!c.gone.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.gone)));
        }
        EXPECT_EQ(testsupport::ReadFile(outside / "SvrListBak" / "b.xml"), "theirs");
        EXPECT_EQ(testsupport::ReadFile(outside / "keep.txt"), "theirs");
    }
    // The refused cases must not have removed the link they stopped at, and listing through that
    // link yields nothing either.
    EXPECT_TRUE(fs::is_symlink(base / "linked"));
    EXPECT_TRUE(ListBelowFolder(base.wstring(), L"linked").empty());
    // Written in reverse order so that the expected result shows the sorting by name.
    testsupport::WriteFile(base / "Log" / "b.txt", "");
    testsupport::WriteFile(base / "Log" / "a.txt", "");
    EXPECT_EQ(ListBelowFolder(base.wstring(), L"Log"), (std::vector<std::wstring>{L"a.txt", L"b.txt"}));
}

TEST(FileUtil, ScanDirectoryFilesListsOneLevelOfFiles) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "Sub" / "A.TXT", "a");
    testsupport::WriteFile(dir / "Sub" / "b.dat", "b");
    testsupport::WriteFile(dir / "Sub" / "deeper" / "c.txt", "c");
    ScannedFiles files;
    ScanDirectoryFiles(dir.wide(), L"Sub", L"*.txt", files);
    ASSERT_EQ(files.size(), 1u);
    // The key is the relative path in lower case, while the value keeps the base folder and the
    // original spelling needed to open the file. The pattern matches A.TXT regardless of case.
    EXPECT_EQ(files.begin()->first, L"sub/a.txt");
    EXPECT_EQ(files.begin()->second, std::make_pair(dir.wide(), std::wstring(L"Sub/A.TXT")));
    files.clear();
    ScanDirectoryFiles((dir / "Sub").wstring(), L"", L"*.*", files);
    // A.TXT and b.dat are counted; the folder "deeper" and the file inside it are not.
    EXPECT_EQ(files.size(), 2u); // folders are not listed
}

TEST(FileUtil, WholeFiles) {
    testsupport::TempDir dir;
    const auto path = (dir / "f.bin").wstring();
    // The explicit length is needed because the constructor would otherwise stop at the zero byte.
    // "\r\n" has to come back unchanged, so neither direction may convert line ends.
    const std::string bytes("a\0b\r\n", 5);
    EXPECT_TRUE(WriteStringToFile(path, bytes));
    EXPECT_EQ(ReadFileToString(path, kSmallFileLimit), bytes);
    EXPECT_EQ(GetFileSize64(path), 5);
    EXPECT_TRUE(WriteFileFromBuffer(path, "z", 1)); // replaces, does not append
    EXPECT_EQ(ReadFileToString(path, kSmallFileLimit), "z");
    EXPECT_TRUE(WriteStringToFile(path, ""));
    std::string text = "old";
    // An empty file counts as a failed read here, and the old text is cleared rather than left in
    // place.
    EXPECT_FALSE(ReadWholeFile(path, text, kSmallFileLimit));
    EXPECT_EQ(text, "");
    // A missing file is -1, which no real length can be.
    EXPECT_EQ(GetFileSize64((dir / "missing").wstring()), -1);
    EXPECT_EQ(ReadFileToString((dir / "missing").wstring(), kSmallFileLimit), "");
    EXPECT_FALSE(WriteFileFromBuffer(L"", "x", 1));
    // Writing a file does not create missing parent folders.
    EXPECT_FALSE(WriteStringToFile((dir / "no" / "folder").wstring(), "x"));
    EXPECT_EQ(ReadFileToString(dir.wide(), kSmallFileLimit), "");
    // Files whose size the system reports as 0 are still read to their end.
    EXPECT_NE(ReadFileToString(L"/proc/self/status", kSmallFileLimit).find("Pid:"), std::string::npos);
    // A file larger than its first read.
    const std::string large(300'000, 'x');
    ASSERT_TRUE(WriteStringToFile(path, large));
    EXPECT_EQ(ReadFileToString(path, kSmallFileLimit), large);
}

TEST(FileUtil, ReadsOnlyRegularFilesWithinTheirBound) {
    testsupport::TempDir dir;
    testsupport::DebugLines log;
    // Taken before the loop so that the check at the end measures only the growth caused by this
    // test.
    const size_t peakBefore = testsupport::PeakResidentBytes();
    int index = 0;
    for (const testsupport::HostileCase& c : testsupport::HostileCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a path of its own, so a log line from an earlier case cannot satisfy the
        // check for this one.
        const fs::path path = dir / ("file" + std::to_string(index++));
        // The same limit shapes the file and bounds the read, which keeps the oversized case tied
        // to the bound under test.
        testsupport::PlaceHostileFile(path, c.kind, kListFileLimit);
        std::string bytes = "old";
        EXPECT_FALSE(ReadFileWithin(path.wstring(), kListFileLimit, bytes));
        EXPECT_EQ(bytes, "");
        EXPECT_TRUE(log.Contains(path.wstring())) << "the refusal names the file";
        EXPECT_TRUE(log.Contains(c.reason));
        // Not written over either: a FIFO would hold the writer, a device is not the file.
        if (c.kind != testsupport::HostileFile::Folder && c.kind != testsupport::HostileFile::Oversized) {
            EXPECT_FALSE(WriteStringToFile(path.wstring(), "new"));
            // A refused write must not have replaced or removed the special file; symlink_status
            // keeps a link from being followed in this check.
            EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
        }
    }
    // A link to a FIFO is refused like the FIFO.
    testsupport::PlaceHostileFile(dir / "fifo", testsupport::HostileFile::Fifo, 0);
    fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
    EXPECT_EQ(ReadFileToString((dir / "link-to-fifo").wstring(), kSmallFileLimit), "");
    // Nothing was read into memory on the way.
    EXPECT_LT(testsupport::PeakResidentBytes() - peakBefore, size_t{64} << 20);
}

TEST(FileUtil, BoundCountsWhatTheReadsDeliver) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "five", "12345");
    struct Case {
        const char* name;
        std::wstring path;
        size_t bound;
        bool read;
    };
    // The bound is inclusive: five bytes pass with 5 and fail with 4. The /proc file shows that
    // the reported size cannot decide this, as 0 would fit under 16.
    const Case cases[] = {
        {"a file as long as its bound", (dir / "five").wstring(), 5, true},
        {"one byte past the bound", (dir / "five").wstring(), 4, false},
        {"a file the system gives size 0 but reads longer", L"/proc/self/status", 16, false},
        {"the same file within its bound", L"/proc/self/status", kSmallFileLimit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        EXPECT_EQ(ReadFileWithin(c.path, c.bound, bytes), c.read);
        // Going past the bound gives nothing at all, not the part read up to there.
        EXPECT_EQ(bytes.empty(), !c.read);
        EXPECT_LE(bytes.size(), c.bound);
    }
}

TEST(FileUtil, ExistenceOfFilesFoldersAndLinks) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link-to-folder");
    // "gone" is never created. The checks below follow links, so this one counts as missing
    // although the link itself exists.
    fs::create_symlink(dir / "gone", dir / "dangling");
    struct Case {
        const char* name;
        bool exists;
        bool folder;
    };
    for (const Case& c : {Case{"file", true, false}, Case{"folder", true, true}, Case{"link-to-folder", true, true},
                          Case{"dangling", false, false}, Case{"missing", false, false}}) {
        EXPECT_EQ(PathExists((dir / c.name).wstring()), c.exists) << c.name;
        EXPECT_EQ(IsDirectory((dir / c.name).wstring()), c.folder) << c.name;
    }
}

} // namespace
