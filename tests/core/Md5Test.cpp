/*
 * Checks MD5 over memory, whole files and file ranges against known digests and against each
 * other, including empty data and files that cannot be opened.
 */
#include "core/text/Md5.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

std::string HexOf(const void* bytes, size_t length) {
    unsigned char digest[kMd5DigestSize];
    Md5Buffer(bytes, length, digest);
    return Md5ToHex(digest);
}

TEST(Md5, KnownDigests) {
    EXPECT_EQ(HexOf("", 0), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(HexOf("abc", 3), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Md5, FileDigestMatchesBufferDigestAcrossBlockEdges) {
    testsupport::TempDir dir;
    // Covers no data, one byte, exactly 4096, one byte more, and 131075 bytes, so that a file read
    // in blocks also ends with a partial block.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{4097}, size_t{65536 * 2 + 3}}) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 31 + 7);
        const auto path = dir / ("f" + std::to_string(size));
        testsupport::WriteFile(path, data);
        EXPECT_EQ(GetFileMd5Hex(path.wstring()), HexOf(data.data(), data.size())) << size;
    }
}

TEST(Md5, FileRangeFromAnOffset) {
    testsupport::TempDir dir;
    const auto path = dir / "data";
    testsupport::WriteFile(path, "headerabc");
    unsigned char digest[kMd5DigestSize];
    // Offset 6 skips "header", which leaves "abc" and its known digest.
    ASSERT_TRUE(Md5FileRange(path.wstring(), digest, 6));
    EXPECT_EQ(Md5ToHex(digest), "900150983CD24FB0D6963F7D28E17F72");
    ASSERT_TRUE(Md5FileRange(path.wstring(), digest, 9)); // offset at the end: digest of no data
    EXPECT_EQ(Md5ToHex(digest), "D41D8CD98F00B204E9800998ECF8427E");
    // The file has 9 bytes: offset 9 is still valid and leaves nothing to read, while 10 lies
    // beyond the end and fails.
    EXPECT_FALSE(Md5FileRange(path.wstring(), digest, 10));
}

TEST(Md5, MissingFile) {
    unsigned char digest[kMd5DigestSize];
    EXPECT_FALSE(Md5File(L"/nonexistent/file", digest));
    // A missing file gives 32 zeros, not an empty text, so callers cannot detect the failure by
    // length.
    EXPECT_EQ(GetFileMd5Hex(L"/nonexistent/file"), std::string(32, '0'));
}

} // namespace
