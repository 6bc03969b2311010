#pragma once
// Layout of ".pz" patch packages, shared by the reader and the packer. All integers are little-endian.
//
// Header, 60 bytes: "PZ", method ("10" raw DEFLATE, "20" LZMA), index offset (u64, 0 for a single-file package),
// 8 bytes unused, MD5 of the extracted file of a single-file package (16), 8 bytes unused, MD5 of every byte
// from offset 60 to the end (16).
// Chunks follow: a 16-byte header ("PR", start flag u32, record number u16, raw size u32, packed size u32) and
// the packed data. A chain is a start chunk and the continuation chunks (start flag 0) after it. Stored files'
// chains come first (record 1, 2, ...), the index chain (record 0) last; a single-file package holds one chain.
#include <cstddef>
#include <cstdint>

constexpr size_t kPackHeaderSize = 60;
constexpr size_t kPackMethodOffset = 2;
constexpr size_t kPackIndexOffsetOffset = 4;
constexpr size_t kPackContentMd5Offset = 20;
constexpr size_t kPackDigestOffset = 44;

constexpr size_t kPackChunkHeaderSize = 16;
constexpr uint32_t kPackMaxRawChunk = 4 * 1024 * 1024;    // the reader's output buffer
constexpr uint32_t kPackMaxPackedChunk = 8 * 1024 * 1024; // the reader's input buffer
constexpr size_t kLzmaPropsSize = 5;                      // properties byte and 32-bit dictionary size

enum class PackMethod { Deflate, Lzma, Unknown };

// "10" Deflate, "20" Lzma, anything else Unknown.
PackMethod PackMethodFromText(const unsigned char text[2]);
// The two ASCII digits of a known method.
const char* PackMethodText(PackMethod method);

struct PackChunkHeader {
    unsigned char mark[2] = {0, 0};
    uint32_t startFlag = 0;
    uint16_t record = 0;
    uint32_t rawSize = 0;
    uint32_t packedSize = 0;

    bool HasMark() const { return mark[0] == 'P' && mark[1] == 'R'; }
};

PackChunkHeader DecodePackChunkHeader(const unsigned char bytes[kPackChunkHeaderSize]);
void EncodePackChunkHeader(const PackChunkHeader& header, unsigned char bytes[kPackChunkHeaderSize]);

uint64_t ReadLe64(const unsigned char* bytes);
void WriteLe64(unsigned char* bytes, uint64_t value);

// Decodes one chunk's packed data into `out` (room for kPackMaxRawChunk bytes). True only when the data decodes
// whole and yields exactly `rawSize` bytes; nothing is read or written outside the two buffers.
bool DecodePackChunk(PackMethod method, const unsigned char* in, size_t packedSize, unsigned char* out,
                     size_t rawSize);
