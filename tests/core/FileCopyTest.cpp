/*
 * Checks that CopyFileContents reproduces bytes and permission bits, and that a refused copy
 * leaves the target as it was. The tests build their files in a temporary folder and compare the
 * reported std::error_code as well as the result.
 */
#include "core/files/FileCopy.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Keeps only the permission bits and drops the file type. stat follows links, and a failed call
// gives 0, which matches no mode expected here.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileCopy, CopiesBytesAndModeOverNewAndExistingFiles) {
    testsupport::TempDir dir;
    // Larger than one read buffer, with bytes of every value.
    std::string bytes;
    // The cast keeps the low byte, and because 7 is odd, i * 7 runs through all 256 values in
    // every 256 steps.
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>(i * 7);
    WriteFile(dir / "program", bytes);
    // Set explicitly, since the mode of a newly created file depends on the umask.
    chmod((dir / "program").c_str(), 0755);
    WriteFile(dir / "old", std::string(1000000, 'x')); // longer than the copy: nothing of it may remain
    chmod((dir / "old").c_str(), 0600);

    for (const char* target : {"new", "old"}) {
        SCOPED_TRACE(target);
        std::error_code error;
        EXPECT_TRUE(CopyFileContents(dir / "program", dir / target, error)) << error.message();
        EXPECT_FALSE(error);
        EXPECT_TRUE(ReadFile(dir / target) == bytes);
        EXPECT_EQ(ModeOf(dir / target), 0755u);
    }
    std::error_code error;
    // "new" holds 300000 bytes by now, so a copy of nothing must still truncate it.
    WriteFile(dir / "empty", "");
    EXPECT_TRUE(CopyFileContents(dir / "empty", dir / "new", error));
    EXPECT_EQ(fs::file_size(dir / "new"), 0u);
}

TEST(FileCopy, RefusesWhatIsNoFileToCopyAndKeepsTheTarget) {
    testsupport::TempDir dir;
    WriteFile(dir / "target", "keep");
    fs::create_directory(dir / "folder");
    mkfifo((dir / "pipe").c_str(), 0600);
    fs::create_symlink(dir / "target", dir / "link-to-target");
    struct Case {
        const char* from;
        const char* to;
        std::errc expected;
    };
    const Case cases[] = {
        {"missing", "target", std::errc::no_such_file_or_directory},
        {"folder", "target", std::errc::invalid_argument},
        {"pipe", "target", std::errc::invalid_argument}, // refused without waiting for a writer
        {"target", "target", std::errc::file_exists},    // onto itself: emptying it would lose it
        {"target", "link-to-target", std::errc::file_exists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        std::error_code error;
        EXPECT_FALSE(CopyFileContents(dir / c.from, dir / c.to, error));
        EXPECT_EQ(error, std::make_error_code(c.expected));
        // Checked after each case, because a target opened for truncation before the source is
        // examined would already be empty.
        EXPECT_EQ(ReadFile(dir / "target"), "keep");
    }
    std::error_code error;
    EXPECT_FALSE(CopyFileContents(dir / "target", dir / "no-folder" / "copy", error));
    EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory));
}

} // namespace
