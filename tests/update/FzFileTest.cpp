/*
 * Checks the expansion of zlib streams in memory with ExpandFzData and from file to file with
 * ExpandFzFile. The input comes from Deflate, which calls zlib directly, or from WriteFzFile, and
 * is then cut, altered or made to expand too far. The rule behind the failure cases is that
 * nothing half done is left: the memory form ends with an empty output and the file form keeps the
 * old target.
 */
#include "patch/DiffFileWriters.h"
#include "update/formats/FzFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// `raw` compressed with a zlib header (windowBits 15) or as raw DEFLATE (windowBits -15).
std::string Deflate(const std::string& raw, int windowBits = 15) {
    // Zero initialisation leaves the allocator pointers null, which makes zlib use its own;
    // deflateInit2 reads them, so they must be set before the call.
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so a single call with Z_FINISH can write the
    // whole stream and no loop is needed.
    std::string out(deflateBound(&stream, raw.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case and is cut to the bytes written. total_out is read
    // before deflateEnd releases the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Repeatable text of eight letters, the same on every run. The letter is picked by bits 16 to 18
// of the state: the first state is 3554416254, its bits give 4, and the text starts with "e".
// Three random bits per byte keep the packed form large, unlike a run of one character.
std::string Pattern(size_t size) {
    std::string text(size, '\0');
    uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>("abcdefgh"[(state >> 16) & 7]);
    }
    return text;
}

TEST(FzFile, ExpandsWholeStreamsOfAnySize) {
    for (const std::string& raw : {std::string(), std::string("x"), Pattern(3 << 20), std::string(1 << 20, 'z')}) {
        // The old content must be replaced, not appended to; for the empty stream this is the one
        // visible effect.
        std::string out = "stale";
        ASSERT_TRUE(ExpandFzData(Deflate(raw), out)) << raw.size();
        EXPECT_EQ(out, raw);
    }
}

TEST(FzFile, RefusesWhatIsNotOneWholeZlibStream) {
    const std::string raw = Pattern(100000);
    const std::string packed = Deflate(raw);
    // A zlib stream ends with a four-byte Adler-32 checksum. The last two cases leave the
    // compressed data whole and spoil just that checksum, so a reader that stopped at the end of
    // the data would accept them.
    const std::string cases[] = {
        "",                              // nothing at all
        Deflate(raw, -15),               // raw DEFLATE without the zlib header
        packed.substr(0, packed.size() / 2), // cut in the middle
        packed.substr(0, packed.size() - 1), // checksum cut short
        std::string(packed).replace(packed.size() - 2, 1, "?"), // checksum wrong
    };
    for (const std::string& input : cases) {
        std::string out = "stale";
        EXPECT_FALSE(ExpandFzData(input, out)) << input.size();
        EXPECT_TRUE(out.empty());
    }
}

TEST(FzFile, ExpansionStopsAtTheCeiling) {
    const std::string bomb = Deflate(std::string(64 << 20, '\0')); // about 64 KiB that would expand to 64 MiB
    std::string out;
    // The ceiling here is 1 << 20, or 1 MiB, against 64 MiB of zeros. The limit is inclusive, as
    // the stream of exactly 1 MiB below shows.
    EXPECT_FALSE(ExpandFzData(bomb, out, 1 << 20));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(ExpandFzData(Deflate(std::string(1 << 20, '\0')), out, 1 << 20)); // exactly at the ceiling
    EXPECT_EQ(out.size(), size_t{1} << 20);

    TempDir temp;
    WriteFile(temp / "bomb.fz", bomb);
    WriteFile(temp / "target", "old");
    EXPECT_FALSE(ExpandFzFile((temp / "bomb.fz").wstring(), (temp / "target").wstring(), 1 << 20));
    EXPECT_EQ(ReadFile(temp / "target"), "old");
}

TEST(FzFile, FileExpansionReplacesTheTargetOnlyOnSuccess) {
    TempDir temp;
    const std::string raw = Pattern(5 << 20);
    WriteFile(temp / "source", raw);
    std::string error;
    ASSERT_TRUE(WriteFzFile(temp / "source", temp / "good.fz", 6, error)) << error;
    WriteFile(temp / "target", "old");

    const std::string packed = ReadFile(temp / "good.fz");
    // Without its last 100 bytes the file still expands for a long way before the end is missed,
    // so the old target survives just if the output is not written straight over it.
    WriteFile(temp / "cut.fz", packed.substr(0, packed.size() - 100));
    WriteFile(temp / "empty.fz", "");
    for (const char* bad : {"cut.fz", "empty.fz", "missing.fz"}) {
        EXPECT_FALSE(ExpandFzFile((temp / bad).wstring(), (temp / "target").wstring())) << bad;
        EXPECT_EQ(ReadFile(temp / "target"), "old") << bad;
    }
    ASSERT_TRUE(ExpandFzFile((temp / "good.fz").wstring(), (temp / "target").wstring()));
    EXPECT_EQ(ReadFile(temp / "target"), raw);
    // The partial file beside the target must be gone once the expansion has succeeded.
    EXPECT_FALSE(std::filesystem::exists(temp / "target.fzpart"));
}

} // namespace
