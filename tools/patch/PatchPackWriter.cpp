/*
 * Writes a package as a header followed by chains of separately compressed chunks. Create puts a
 * provisional header on disk to reserve its space; later calls append chunks and fill in the
 * header copy in memory, and Finish stores the digest and writes that copy over the first one.
 * PackFolder adds a chain per file and then an index chain, while PackSingleFile adds one chain
 * and the content MD5 instead. The index and the MD5 must therefore be set before Finish, and
 * nothing can be added after it.
 */
#include "patch/PatchPackWriter.h"

#include "core/text/Md5.h"
#include "patch/TreeWalk.h"

#include <cstring>
#include <fstream>
#include <zlib.h>

extern "C" {
#include <lzma/LzmaEnc.h>
}

namespace fs = std::filesystem;

namespace {

// Allocator callbacks for the LZMA encoder. The first parameter is the allocator object, unneeded
// because malloc and free keep no state in it.
void* LzmaAlloc(void*, size_t size) {
    return std::malloc(size);
}
void LzmaFree(void*, void* address) {
    std::free(address);
}

// Shared by Finish and FixPackageDigest so that both compute the digest over the same range.
bool PackDigest(const fs::path& package, unsigned char digest[kMd5DigestSize]) {
    return Md5FileRange(WidePath(package), digest, kPackHeaderSize);
}

} // namespace

PatchPackWriter::~PatchPackWriter() {
    // Reached with an open file only when Finish was not called. The unfinished package stays on
    // disk with its provisional header.
    if (m_File != nullptr)
        std::fclose(m_File);
}

bool PatchPackWriter::Create(const fs::path& path, const PackOptions& options) {
    m_Path = path;
    m_Options = options;
    m_File = std::fopen(path.c_str(), "wb");
    if (m_File == nullptr)
        return false;
    std::memset(m_Header, 0, sizeof(m_Header));
    m_Header[0] = 'P';
    m_Header[1] = 'Z';
    std::memcpy(m_Header + kPackMethodOffset, PackMethodText(options.method), 2);
    m_Packed.resize(kPackMaxPackedChunk);
    return std::fwrite(m_Header, 1, sizeof(m_Header), m_File) == sizeof(m_Header);
}

// Leaves the result in m_Packed, cut to its real length. On entry m_Packed must have its full
// size, because that size is the room the encoder is given; data that doesn't fit makes it fail.
bool PatchPackWriter::Encode(const unsigned char* raw, size_t size) {
    if (m_Options.method == PackMethod::Lzma) {
        CLzmaEncProps props;
        LzmaEncProps_Init(&props);
        props.level = m_Options.level;
        // Each chunk is compressed on its own, so no match can reach back further than one raw
        // chunk.
        props.dictSize = kPackMaxRawChunk;
        props.reduceSize = static_cast<UInt32>(size);
        props.numThreads = 1;
        ISzAlloc alloc = {LzmaAlloc, LzmaFree};
        SizeT propsSize = kLzmaPropsSize;
        // The encoder properties go in front of the data in the same buffer, so the data gets that
        // much less room.
        SizeT packedSize = m_Packed.size() - kLzmaPropsSize;
        const SRes result = LzmaEncode(m_Packed.data() + kLzmaPropsSize, &packedSize, raw, size, &props,
                                       m_Packed.data(), &propsSize, 0, nullptr, &alloc, &alloc);
        if (result != SZ_OK || propsSize != kLzmaPropsSize)
            return false;
        m_Packed.resize(packedSize + kLzmaPropsSize);
        return true;
    }
    z_stream stream{};
    // Negative window bits give raw deflate data without a zlib header or trailer.
    if (deflateInit2(&stream, m_Options.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(raw);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = m_Packed.data();
    stream.avail_out = static_cast<uInt>(m_Packed.size());
    // One call must take all input and finish. Any result but Z_STREAM_END, such as a full buffer,
    // counts as failure.
    const int result = deflate(&stream, Z_FINISH);
    m_Packed.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

bool PatchPackWriter::WriteChunk(bool start, uint16_t record, const unsigned char* raw, size_t size) {
    // The chunk before has shrunk the buffer to its own packed length, so the full room is
    // restored first.
    m_Packed.resize(kPackMaxPackedChunk);
    if (size == 0)
        m_Packed.clear(); // an empty chunk carries no data at all
    else if (!Encode(raw, size))
        return false;
    PackChunkHeader header;
    header.mark[0] = 'P';
    header.mark[1] = 'R';
    header.startFlag = start ? 1 : 0;
    header.record = record;
    header.rawSize = static_cast<uint32_t>(size);
    header.packedSize = static_cast<uint32_t>(m_Packed.size());
    unsigned char bytes[kPackChunkHeaderSize];
    EncodePackChunkHeader(header, bytes);
    // For an empty chunk the second fwrite writes 0 of 0 bytes, which compares equal and counts as
    // success.
    return std::fwrite(bytes, 1, sizeof(bytes), m_File) == sizeof(bytes) &&
           std::fwrite(m_Packed.data(), 1, m_Packed.size(), m_File) == m_Packed.size();
}

bool PatchPackWriter::AddBytesChain(uint16_t record, std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t offset = 0;
    // The body runs once even for empty input, so each chain has a start chunk. Input of two and a
    // half times the limit gives two full chunks and a half one, with the start flag on the first
    // only.
    do {
        const size_t size = std::min<size_t>(bytes.size() - offset, kPackMaxRawChunk);
        if (!WriteChunk(offset == 0, record, data + offset, size))
            return false;
        offset += size;
    } while (offset < bytes.size());
    return true;
}

bool PatchPackWriter::AddFileChain(uint16_t record, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::vector<unsigned char> raw(kPackMaxRawChunk);
    bool first = true;
    for (;;) {
        in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
        const size_t size = static_cast<size_t>(in.gcount());
        if (in.bad())
            return false;
        // Reached when the file length is an exact multiple of the chunk limit: the chain is
        // already complete. On the first round a size of 0 means an empty file, which still gets
        // its one empty chunk.
        if (size == 0 && !first)
            return true;
        if (!WriteChunk(first, record, raw.data(), size))
            return false;
        first = false;
        if (size < raw.size())
            return true;
    }
}

bool PatchPackWriter::AddIndex(std::string_view text) {
    const long position = std::ftell(m_File);
    // ftell gives the place where the index chain will start, so this must run before the chain is
    // written.
    if (position < 0 || text.empty())
        return false;
    WriteLe64(m_Header + kPackIndexOffsetOffset, static_cast<uint64_t>(position));
    // Record 0 belongs to the index; PackFolder numbers its files from 1.
    return AddBytesChain(0, text);
}

void PatchPackWriter::SetContentMd5(const unsigned char digest[16]) {
    std::memcpy(m_Header + kPackContentMd5Offset, digest, kMd5DigestSize);
}

bool PatchPackWriter::Finish() {
    FILE* file = m_File;
    // Given up before fclose, so the destructor doesn't close the file a second time whatever
    // happens below.
    m_File = nullptr;
    // The digest is read back through the path, so buffered chunks must reach the file first.
    if (std::fclose(file) != 0)
        return false;
    if (!PackDigest(m_Path, m_Header + kPackDigestOffset))
        return false;
    // Opening for both reading and writing keeps the existing content; writing alone would
    // truncate the package.
    std::fstream out(m_Path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(m_Header), sizeof(m_Header));
    return static_cast<bool>(out);
}

bool PackFolder(const fs::path& folder, const std::vector<std::string>& deletePaths, const PackOptions& options,
                const fs::path& out, std::string& error) {
    std::vector<TreeItem> items;
    if (!ListTree(folder, items, error))
        return false;
    PatchPackWriter writer;
    if (!writer.Create(out, options)) {
        error = "cannot create " + out.string();
        return false;
    }
    std::string index;
    uint16_t record = 0;
    for (const TreeItem& item : items) {
        if (item.isFolder) {
            // Index lines hold path, size, MD5 and an action, 1 to add and 2 to delete. A folder
            // "a/b" becomes "/a/b/, 0, 0, 1" and uses no record.
            index += "/" + item.relative + "/, 0, 0, 1\r\n";
            continue;
        }
        // One more increment would wrap the 16-bit number to 0, the index's own record, so 65535
        // files are the limit.
        if (record == UINT16_MAX) {
            error = "too many files for one package";
            return false;
        }
        if (!writer.AddFileChain(++record, folder / item.relative)) {
            error = "cannot pack " + item.relative;
            return false;
        }
        index += "/" + item.relative + ", " + std::to_string(item.size) + ", " +
                 GetFileMd5Hex(WidePath(folder / item.relative)) + ", 1\r\n";
    }
    for (const std::string& path : deletePaths) {
        const bool isFolder = !path.empty() && path.back() == '/';
        // Delete paths are written as given, with no leading slash added. "/old/" becomes "/old/,
        // 0, 0, 2" and "/a.txt" becomes "/a.txt, 0, -, 2".
        index += path + (isFolder ? ", 0, 0, 2\r\n" : ", 0, -, 2\r\n");
    }
    if (index.empty())
        index = "\r\n"; // the index chain must not be empty: a package that changes nothing
    if (!writer.AddIndex(index) || !writer.Finish()) {
        error = "cannot write " + out.string();
        return false;
    }
    return true;
}

bool PackSingleFile(const fs::path& file, const PackOptions& options, const fs::path& out, std::string& error) {
    unsigned char digest[kMd5DigestSize];
    if (!Md5File(WidePath(file), digest)) {
        error = "cannot read " + file.string();
        return false;
    }
    PatchPackWriter writer;
    // No index is added here, so the index offset in the header stays zero.
    if (!writer.Create(out, options) || !writer.AddFileChain(1, file)) {
        error = "cannot pack " + file.string() + " into " + out.string();
        return false;
    }
    writer.SetContentMd5(digest);
    if (!writer.Finish()) {
        error = "cannot write " + out.string();
        return false;
    }
    return true;
}

// Recomputes the digest of an existing package and overwrites just those bytes, leaving the rest
// of the header and the chunks as they are.
bool FixPackageDigest(const fs::path& package) {
    unsigned char digest[kMd5DigestSize];
    if (!PackDigest(package, digest))
        return false;
    std::fstream out(package, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(kPackDigestOffset);
    out.write(reinterpret_cast<const char*>(digest), sizeof(digest));
    return static_cast<bool>(out);
}
