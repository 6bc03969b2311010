#include "update/formats/PackChunkWriter.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(PackChunkWriter, FailedWriteIsReportedAndNothingMoreIsWritten) {
    // The writes happen on the writer's thread: a failure there must reach the caller, never read as success.
    testsupport::TempDir dir;
    const std::string path = (dir / "target.bin").string();
    close(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
    const int readOnly = open(path.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    std::vector<unsigned char> first(64, 'a'), second(64, 'b');
    unsigned char* buffers[2] = {first.data(), second.data()};
    CPackChunkWriter writer(readOnly, buffers, true);
    for (int chunk = 0; chunk < 3; ++chunk) {
        writer.NextBuffer();
        writer.Submit(64);
    }
    unsigned char digest[kMd5DigestSize];
    uint64_t written = 1;
    EXPECT_FALSE(writer.Finish(digest, &written));
    EXPECT_EQ(written, 0u);
    close(readOnly);
}

} // namespace
