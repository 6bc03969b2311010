/*
 * Builds packages with PatchPackWriter, PackFolder and PackSingleFile, reads them back through
 * CPatchPackFile and compares the bytes, permissions and last-error texts. A folder package
 * carries an index whose lines name the files and deletions; a single-file package has none and is
 * unpacked to one target path. Both entry points are used: ApplyToDir takes folder packages,
 * Unpack takes either kind. The damage tests start from a good package, edit or cut its bytes and
 * then usually recompute the package digest, because a stale digest would be reported before the
 * check under test is reached.
 */
#include "core/text/Md5.h"
#include "patch/PatchPackWriter.h"
#include "support/OperatorSite.h"
#include "support/TempDir.h"
#include "update/formats/PatchLastError.h"
#include "update/formats/PatchPackFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr const wchar_t* kTextUnsafePath = L"补丁包文件路径非法!";
// One text stands for several faults: a single-file package without a chunk, sizes beyond the
// buffers, a raw size that differs from the unpacked data, and data that does not unpack.
constexpr const wchar_t* kTextChunkDamaged = L"补丁包文件读取错误,数据块损坏!";

// Text that compresses somewhat, like real client files, and differs per seed.
std::string SampleBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // The arithmetic wraps at 32 bits, so a seed and size give the same bytes on every run. The +
    // 1 keeps seed 0 from starting at state 0.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        if (i % 16 == 0)
            state = state * 1103515245 + 12345;
        // The state moves on once per 16 bytes and the shift reads it at 16 different bit
        // positions in between. The text has 52 characters, so % 52 can pick each of them but not
        // the terminator. For seed 0 the first state is 1103527590, which leaves 22 and gives 'm'.
        bytes[i] = static_cast<char>("the quick brown fox jumps over a lazy dog 0123456789"[(state >> (i % 16)) % 52]);
    }
    return bytes;
}

// One index line and, for a stored file, the bytes its chain holds.
struct IndexLine {
    std::string line;
    // Not owned: the string must outlive the BuildPackage call. Null for lines without data, such
    // as deletions and folders.
    const std::string* stored = nullptr;
};

// Writes a package whose chains are the stored lines' bytes (records 1, 2, ... in order) and whose index is the
// lines' text.
void BuildPackage(const fs::path& out, const std::vector<IndexLine>& lines, PackMethod method = PackMethod::Deflate) {
    // The assertions return from this helper only, so a failed build does not by itself end the
    // calling test.
    PatchPackWriter writer;
    ASSERT_TRUE(writer.Create(out, {method, 1}));
    std::string index;
    uint16_t record = 0;
    for (const IndexLine& line : lines) {
        // Only lines with data use up a record number. Stored, deletion, stored gives records 1
        // and 2, not 1 and 3.
        if (line.stored != nullptr) {
            ASSERT_TRUE(writer.AddBytesChain(++record, *line.stored));
        }
        index += line.line + "\r\n";
    }
    // The index is added after all data chains, and tests that edit chunks count on finding it
    // last.
    ASSERT_TRUE(writer.AddIndex(index));
    ASSERT_TRUE(writer.Finish());
}

// The fields are path, size, MD5 and a final 1; "/a.txt" with "content" starts "/a.txt, 7, ".
// Deletion lines end in 2 instead.
std::string StoredLine(const std::string& path, const std::string& bytes) {
    return path + ", " + std::to_string(bytes.size()) + ", " + testsupport::Md5Text(bytes) + ", 1";
}

// Start offsets of every chunk header after the package header.
std::vector<size_t> ChunkOffsets(const std::string& package) {
    std::vector<size_t> offsets;
    // Needs an undamaged package, since each step relies on the packed size in the header. The
    // header size alone moves the position on, so a chunk with packed size 0 cannot stall the
    // loop.
    for (size_t at = kPackHeaderSize; at + kPackChunkHeaderSize <= package.size();) {
        offsets.push_back(at);
        const PackChunkHeader header =
            DecodePackChunkHeader(reinterpret_cast<const unsigned char*>(package.data() + at));
        at += kPackChunkHeaderSize + header.packedSize;
    }
    return offsets;
}

// Overwrites four bytes in place, lowest byte first: 1001 (0x3E9) becomes E9 03 00 00. The length
// stays the same, so offsets found earlier remain valid.
void PutLe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Every regular file below `root` by relative path, with its bytes.
std::map<std::string, std::string> Files(const fs::path& root) {
    // Folders leave no trace in the map, so empty or deleted folders need a check of their own. A
    // missing root makes the iterator throw.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    }
    return files;
}

class PatchPackTest : public ::testing::Test {
protected:
    // The fixture does not create this folder; a test can therefore tell from its existence
    // whether a package call touched it.
    fs::path Dest() const { return m_Temp / "dest"; }
    TempDir m_Temp;
};

TEST_F(PatchPackTest, FolderTreesRoundTripWithBothMethods) {
    const fs::path source = m_Temp / "source";
    for (int i = 0; i < 300; ++i) {
        // Spreads 300 files over seven folders; every 50th (0, 50, ... 250) is empty, the others
        // grow by 37 bytes per number.
        const std::string folder = "目录" + std::to_string(i % 7);
        const std::string name = "文件" + std::to_string(i) + (i % 50 == 0 ? ".empty" : ".dat");
        WriteFile(source / folder / name, i % 50 == 0 ? std::string() : SampleBytes(100 + i * 37, i));
    }
    WriteFile(source / "big" / "大文件.bin", SampleBytes(8 * 1024 * 1024 + 4321, 999)); // three chunks
    fs::create_directories(source / "空目录");
    const std::map<std::string, std::string> expected = Files(source);

    for (PackMethod method : {PackMethod::Deflate, PackMethod::Lzma}) {
        SCOPED_TRACE(PackMethodText(method));
        // Each method starts from the same old state, so the second round cannot pass on files
        // left by the first.
        fs::remove_all(Dest());
        WriteFile(Dest() / "stale.txt", "to delete");
        WriteFile(Dest() / "oldtree" / "deep" / "x.txt", "to delete");
        WriteFile(Dest() / "big" / "大文件.bin", "read-only old version");
        // The old version has no write permission, and the new one must still take its place.
        fs::permissions(Dest() / "big" / "大文件.bin", fs::perms::owner_read);

        std::string error;
        // The deletion list uses index paths; the trailing '/' marks a folder, which goes together
        // with its contents.
        ASSERT_TRUE(PackFolder(source, {"/stale.txt", "/oldtree/"}, {method, 1}, m_Temp / "tree.pz", error)) << error;
        // Both ways in: applying to a folder, and installing a package that turns out to have an index.
        CPatchPackFile package;
        const bool applied = method == PackMethod::Deflate
                                 ? package.ApplyToDir((m_Temp / "tree.pz").wstring(), Dest().wstring())
                                 : package.Unpack((m_Temp / "tree.pz").wstring(), Dest().wstring());
        ASSERT_TRUE(applied) << GetPatchLastError();
        // Equality also proves the deletions of files, as stale.txt or x.txt would be extra keys.
        // An emptied oldtree would not show up here, hence the check further down.
        EXPECT_EQ(Files(Dest()), expected);
        EXPECT_TRUE(fs::is_directory(Dest() / "空目录"));
        EXPECT_FALSE(fs::exists(Dest() / "oldtree"));
    }
}

TEST_F(PatchPackTest, SingleFilesRoundTripAndAreChecked) {
    const std::string big = SampleBytes(9 * 1024 * 1024, 7);
    const std::string empty; // stored as one empty chunk
    for (PackMethod method : {PackMethod::Deflate, PackMethod::Lzma}) {
        for (const std::string* content : {&big, &empty}) {
            SCOPED_TRACE(std::string(PackMethodText(method)) + " size " + std::to_string(content->size()));
            WriteFile(m_Temp / "in.bin", *content);
            std::string error;
            ASSERT_TRUE(PackSingleFile(m_Temp / "in.bin", {method, 1}, m_Temp / "one.pz", error)) << error;
            WriteFile(m_Temp / "out" / "node.dll", "old");
            CPatchPackFile package;
            ASSERT_TRUE(package.Unpack((m_Temp / "one.pz").wstring(), (m_Temp / "out" / "node.dll").wstring()));
            // Compared as a bool, so that a mismatch does not print 9 MiB of text.
            EXPECT_TRUE(ReadFile(m_Temp / "out" / "node.dll") == *content);
        }
    }
    // A content digest that does not match fails after writing.
    WriteFile(m_Temp / "in.bin", "x");
    std::string error;
    ASSERT_TRUE(PackSingleFile(m_Temp / "in.bin", {}, m_Temp / "one.pz", error));
    // One flipped bit in the stored content digest leaves the chunks intact: the data unpacks and
    // only the comparison at the end can fail.
    std::string package = ReadFile(m_Temp / "one.pz");
    package[kPackContentMd5Offset] ^= 1;
    WriteFile(m_Temp / "one.pz", package);
    CPatchPackFile reader;
    EXPECT_FALSE(reader.Unpack((m_Temp / "one.pz").wstring(), (m_Temp / "out" / "x").wstring()));
    EXPECT_EQ(GetPatchLastError(), L"单文件压缩包解压文件MD5校验失败!");
}

// A written file may be run when it is a program (ELF or "#!"), as far as the umask allows, and not otherwise:
// also when the file it overwrote could.
TEST_F(PatchPackTest, WrittenProgramsMayRunAndOtherFilesMayNot) {
    // The umask belongs to the whole process, so it is saved and put back. A fixed 022 makes the
    // expected modes exact.
    const mode_t savedUmask = umask(022);
    // The explicit length covers the seven header bytes, which start with the ELF magic.
    const std::string elf = std::string("\177ELF\2\1\1", 7) + SampleBytes(100, 1);
    const std::string text = SampleBytes(100, 2);
    BuildPackage(m_Temp / "p.pz", {{StoredLine("/bin/tool", elf), &elf}, {StoredLine("/doc.txt", text), &text}});
    // The old doc.txt is an executable script with mode 0700, the new content plain text: the mode
    // has to follow the new bytes.
    WriteFile(Dest() / "doc.txt", "#!/bin/sh\n");
    fs::permissions(Dest() / "doc.txt", fs::perms::owner_all);
    CPatchPackFile package;
    ASSERT_TRUE(package.ApplyToDir((m_Temp / "p.pz").wstring(), Dest().wstring())) << GetPatchLastError();

    WriteFile(m_Temp / "in.bin", "#!/bin/sh\nexit 0\n");
    std::string error;
    ASSERT_TRUE(PackSingleFile(m_Temp / "in.bin", {}, m_Temp / "one.pz", error)) << error;
    ASSERT_TRUE(package.Unpack((m_Temp / "one.pz").wstring(), (m_Temp / "run.sh").wstring())) << GetPatchLastError();
    umask(savedUmask);

    // Programs get 0777 less the umask 022, which is 0755; other files get 0666 less 022, which is
    // 0644.
    EXPECT_EQ(fs::status(Dest() / "bin" / "tool").permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(Dest() / "doc.txt").permissions(), static_cast<fs::perms>(0644));
    EXPECT_EQ(fs::status(m_Temp / "run.sh").permissions(), static_cast<fs::perms>(0755));
}

TEST_F(PatchPackTest, SingleFilePackageWithoutChunkFailsAndLeavesTheTarget) {
    // Finishing right after Create leaves a header and no chunk at all. An empty file differs from
    // this: it is stored as one empty chunk and unpacks.
    PatchPackWriter writer;
    ASSERT_TRUE(writer.Create(m_Temp / "none.pz", {}));
    ASSERT_TRUE(writer.Finish());
    WriteFile(m_Temp / "target", "keep me");
    CPatchPackFile package;
    EXPECT_FALSE(package.Unpack((m_Temp / "none.pz").wstring(), (m_Temp / "target").wstring()));
    EXPECT_EQ(GetPatchLastError(), kTextChunkDamaged);
    // The old content survives only if the target is not truncated before the first chunk has been
    // read.
    EXPECT_EQ(ReadFile(m_Temp / "target"), "keep me");

    // A marker text shows that the failing call leaves the last error as it was.
    SetPatchLastError(L"before");
    EXPECT_FALSE(package.ApplyToDir((m_Temp / "none.pz").wstring(), Dest().wstring()));
    EXPECT_EQ(GetPatchLastError(), L"before"); // a single-file package is no folder package; no text
}

TEST_F(PatchPackTest, PackageDigestIsCheckedBeforeAnythingIsTouched) {
    const std::string bytes = "content";
    BuildPackage(m_Temp / "p.pz", {{StoredLine("/a.txt", bytes), &bytes}});
    std::string package = ReadFile(m_Temp / "p.pz");
    package[package.size() - 1] ^= 1;
    // The digest is deliberately not recomputed here, so the flipped last byte must be caught by
    // the package's own digest.
    WriteFile(m_Temp / "p.pz", package);
    CPatchPackFile reader;
    EXPECT_FALSE(reader.ApplyToDir((m_Temp / "p.pz").wstring(), Dest().wstring()));
    EXPECT_EQ(GetPatchLastError(), L"补丁包自身MD5校验失败!");
    EXPECT_FALSE(fs::exists(Dest()));

    // Four bytes are less than a header; the file is reported as a wrong mark although it begins
    // with "PZ".
    WriteFile(m_Temp / "short.pz", "PZ10");
    EXPECT_FALSE(reader.ApplyToDir((m_Temp / "short.pz").wstring(), Dest().wstring()));
    EXPECT_EQ(GetPatchLastError(), L"不是补丁包文件,PZ标记不匹配!");
    EXPECT_FALSE(reader.ApplyToDir((m_Temp / "missing.pz").wstring(), Dest().wstring()));
    EXPECT_EQ(GetPatchLastError(), L"补丁包文件打开失败!");
}

TEST_F(PatchPackTest, IndexLinesBeyondTheStoredFilesEndTheApplication) {
    // Three stored-file lines, but the package holds only the second (record 2).
    const std::string second = "second";
    PatchPackWriter writer;
    ASSERT_TRUE(writer.Create(m_Temp / "p.pz", {}));
    ASSERT_TRUE(writer.AddBytesChain(2, second));
    ASSERT_TRUE(writer.AddIndex(StoredLine("/one.txt", "1") + "\r\n" + StoredLine("/two.txt", second) + "\r\n" +
                                StoredLine("/three.txt", "3") + "\r\n/victim.txt, 0, -, 2\r\n"));
    ASSERT_TRUE(writer.Finish());
    WriteFile(Dest() / "victim.txt", "stays");
    CPatchPackFile package;
    // The first chain is record 2, so line one is passed over without a file and line two takes
    // the data. Line three finds no chain left, which ends the run with success before the
    // deletion line is reached.
    ASSERT_TRUE(package.ApplyToDir((m_Temp / "p.pz").wstring(), Dest().wstring()));
    EXPECT_FALSE(fs::exists(Dest() / "one.txt"));
    EXPECT_EQ(ReadFile(Dest() / "two.txt"), second);
    EXPECT_FALSE(fs::exists(Dest() / "three.txt"));
    EXPECT_EQ(ReadFile(Dest() / "victim.txt"), "stays"); // the application stopped at the third line
}

TEST_F(PatchPackTest, NoLineReachesOutsideTheFolder) {
    const std::string evil = "evil";
    const std::string good = "good";
    // Covers ".." with either slash, a drive prefix and a symlink that leads out of the folder,
    // for writing, deleting and creating folders.
    const std::string escapes[] = {
        StoredLine("/../escaped.txt", evil),
        StoredLine("\\..\\escaped.txt", evil),
        StoredLine("C:/escaped.txt", evil),
        StoredLine("/link/escaped.txt", evil),
        "/../victim.txt, 0, -, 2",
        "/../outside/, 0, 0, 2",
        "/link/victim.txt, 0, -, 2",
        "/../newdir/, 0, 0, 1",
        "/, 0, 0, 2", // the folder itself is no entry inside it
    };
    for (const std::string& escape : escapes) {
        SCOPED_TRACE(escape);
        fs::remove_all(m_Temp / "outside");
        WriteFile(m_Temp / "outside" / "victim.txt", "stays");
        WriteFile(m_Temp / "victim.txt", "stays");
        // remove_all deletes the link itself and does not follow it into "outside".
        fs::remove_all(Dest());
        fs::create_directories(Dest());
        fs::create_directory_symlink(m_Temp / "outside", Dest() / "link");
        // True for the four StoredLine entries. The new-folder line also ends in 1 but has no
        // data, so it is excluded; counted as stored, it would take record 2 and push after.txt to
        // 3.
        const bool stored = escape.find(", 1") != std::string::npos && escape.find(", 0, 0, 1") == std::string::npos;
        // The bad line stands between two good ones: before.txt shows that the package was read up
        // to it and that earlier work is kept, the absent after.txt that nothing follows it.
        BuildPackage(m_Temp / "p.pz", {{StoredLine("/before.txt", good), &good},
                                       {escape, stored ? &evil : nullptr},
                                       {StoredLine("/after.txt", good), &good}});
        CPatchPackFile package;
        EXPECT_FALSE(package.ApplyToDir((m_Temp / "p.pz").wstring(), Dest().wstring()));
        EXPECT_EQ(GetPatchLastError(), kTextUnsafePath);
        EXPECT_EQ(ReadFile(Dest() / "before.txt"), good);
        EXPECT_FALSE(fs::exists(Dest() / "after.txt"));
        EXPECT_EQ(ReadFile(m_Temp / "victim.txt"), "stays");
        EXPECT_EQ(ReadFile(m_Temp / "outside" / "victim.txt"), "stays");
        EXPECT_FALSE(fs::exists(m_Temp / "escaped.txt"));
        EXPECT_FALSE(fs::exists(m_Temp / "outside" / "escaped.txt"));
        EXPECT_FALSE(fs::exists(m_Temp / "newdir"));
    }
}

TEST_F(PatchPackTest, SizesAndMarksFromThePackageAreCheckedBeforeUse) {
    // The second chunk holds exactly 1000 raw bytes, which is why 999 and 1001 below are one off
    // in each direction.
    const std::string bytes = SampleBytes(kPackMaxRawChunk + 1000, 3); // two chunks
    BuildPackage(m_Temp / "p.pz", {{StoredLine("/a.bin", bytes), &bytes}});
    const std::string original = ReadFile(m_Temp / "p.pz");
    const std::vector<size_t> chunks = ChunkOffsets(original);
    ASSERT_EQ(chunks.size(), 3u); // two data chunks and the index
    const size_t first = chunks[0], second = chunks[1], index = chunks[2];

    struct Case {
        const char* what;
        std::function<void(std::string&)> edit;
        const wchar_t* text;
    };
    // The edits show the layout they rely on: in the package header the method at byte 2 and the
    // index offset at 4; in a chunk header the mark at 1, the start flag at 2, the record at 6,
    // the raw size at 8 and the packed size at 12. Moving a field means adjusting these numbers.
    const Case cases[] = {
        {"raw size past the output buffer", [&](std::string& p) { PutLe32(p, first + 8, kPackMaxRawChunk + 1); },
         kTextChunkDamaged},
        {"packed size past the input buffer", [&](std::string& p) { PutLe32(p, first + 12, kPackMaxPackedChunk + 1); },
         kTextChunkDamaged},
        {"raw size one short of the data", [&](std::string& p) { PutLe32(p, second + 8, 999); }, kTextChunkDamaged},
        {"raw size one past the data", [&](std::string& p) { PutLe32(p, second + 8, 1001); }, kTextChunkDamaged},
        {"garbage data", [&](std::string& p) { p[second + kPackChunkHeaderSize] ^= 0x7F; }, kTextChunkDamaged},
        {"unknown method", [](std::string& p) { p[2] = '3'; }, L"补丁包压缩方式不支持!"},
        {"continuation mark", [&](std::string& p) { p[second + 1] = 'X'; }, L"补丁包文件读取错误,记录标记不匹配!"},
        {"first chunk not a start", [&](std::string& p) { PutLe32(p, first + 2, 0); },
         L"补丁包文件读取错误,文件开始标志不匹配!"},
        {"index record number", [&](std::string& p) { p[index + 6] = 1; }, L"补丁包文件索引读取错误!"},
        {"index offset past the end", [&](std::string& p) { PutLe32(p, 4, static_cast<uint32_t>(p.size() + 5)); },
         L"补丁包文件索引读取错误!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string package = original;
        c.edit(package);
        WriteFile(m_Temp / "bad.pz", package);
        // Without a fresh digest every case would end with the digest text instead of its own.
        ASSERT_TRUE(FixPackageDigest(m_Temp / "bad.pz"));
        CPatchPackFile reader;
        EXPECT_FALSE(reader.ApplyToDir((m_Temp / "bad.pz").wstring(), Dest().wstring()));
        EXPECT_EQ(GetPatchLastError(), c.text);
    }
}

TEST_F(PatchPackTest, PackagesCutAtAnySectionBoundaryFail) {
    // 77 bytes over the limit make two chunks. With the empty file's chunk and the index, p.pz has
    // four.
    const std::string one = SampleBytes(kPackMaxRawChunk + 77, 1);
    const std::string two = "";
    BuildPackage(m_Temp / "p.pz", {{StoredLine("/one.bin", one), &one}, {StoredLine("/two.bin", two), &two}});
    std::string error;
    // The folder package itself serves as the content of the single-file package.
    ASSERT_TRUE(PackSingleFile(m_Temp / "p.pz", {}, m_Temp / "single.pz", error)) << error;
    for (const char* name : {"p.pz", "single.pz"}) {
        const std::string package = ReadFile(m_Temp / name);
        // Cuts inside the package header and right behind it, where no chunk is left.
        std::vector<size_t> cuts = {0, 2, kPackHeaderSize - 1, kPackHeaderSize};
        for (size_t chunk : ChunkOffsets(package)) {
            // Per chunk: before its header, one byte into it, one byte short of its end, the
            // header without data, and one byte of data.
            for (size_t cut : {chunk, chunk + 1, chunk + kPackChunkHeaderSize - 1, chunk + kPackChunkHeaderSize,
                               chunk + kPackChunkHeaderSize + 1})
                cuts.push_back(cut);
        }
        cuts.push_back(package.size() - 1);
        for (size_t cut : cuts) {
            // A position at or past the end would leave the package whole, and unpacking it would
            // rightly succeed.
            if (cut >= package.size())
                continue;
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            WriteFile(m_Temp / "cut.pz", package.substr(0, cut));
            if (cut > kPackHeaderSize) {
                ASSERT_TRUE(FixPackageDigest(m_Temp / "cut.pz")); // reach the reader, not only the digest check
            }
            CPatchPackFile reader;
            // Unpack handles both kinds, so the target is a folder for p.pz and a file for
            // single.pz.
            EXPECT_FALSE(reader.Unpack((m_Temp / "cut.pz").wstring(), (m_Temp / "out" / "target").wstring()));
        }
    }
}

} // namespace
