/*
 * Converts chunk headers and integers between their byte layout and memory, and unpacks the data
 * of one chunk. DecodePackChunk is the entry to both decoders: it checks the size limits first,
 * and the decoders rely on that. No state is kept between calls, so each chunk is a complete
 * stream of its own.
 */
#include "update/formats/PatchPackFormat.h"

#include <cstdlib>
#include <zlib.h>

extern "C" {
#include <lzma/LzmaDec.h>
}

namespace {

// Each byte is widened to unsigned before its shift, so a high top byte cannot overflow an int.
// The result does not depend on the host's byte order or on alignment: 3C 00 00 00 gives 60.
uint32_t ReadLe32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void WriteLe32(unsigned char* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// One raw DEFLATE stream (no zlib header, 2^15 window) that must end exactly after `rawSize` bytes.
bool InflateRaw(const unsigned char* in, size_t packedSize, unsigned char* out, size_t rawSize) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(packedSize);
    stream.next_out = out;
    // The whole buffer is offered rather than `rawSize`, so a stream that yields more than
    // announced shows up in the comparison of `produced`. Z_FINISH asks for everything in a single
    // call; a stream cut short or too large for the buffer does not return Z_STREAM_END.
    stream.avail_out = kPackMaxRawChunk;
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    return result == Z_STREAM_END && produced == rawSize;
}

void* LzmaAlloc(void*, size_t size) {
    return std::malloc(size);
}
void LzmaFree(void*, void* address) {
    std::free(address);
}

// Five bytes of properties, then an LZMA stream without a size field, yielding exactly `rawSize` bytes.
bool DecodeLzma(const unsigned char* in, size_t packedSize, unsigned char* out, size_t rawSize) {
    // Without this check the subtraction below would wrap around to a huge input length.
    if (packedSize < kLzmaPropsSize)
        return false;
    ISzAlloc alloc = {LzmaAlloc, LzmaFree};
    // Both lengths go in as limits and come back as the amounts used, so output cannot pass
    // `rawSize`, and a shorter result is seen afterwards.
    SizeT outLength = rawSize;
    SizeT inLength = packedSize - kLzmaPropsSize;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDecode(out, &outLength, in + kLzmaPropsSize, &inLength, in, kLzmaPropsSize,
                                   LZMA_FINISH_END, &status, &alloc);
    // The stream may end with an end mark or without one; both count as complete once the length
    // matches.
    return result == SZ_OK && outLength == rawSize &&
           (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
}

} // namespace

PackMethod PackMethodFromText(const unsigned char text[2]) {
    if (text[0] == '1' && text[1] == '0')
        return PackMethod::Deflate;
    if (text[0] == '2' && text[1] == '0')
        return PackMethod::Lzma;
    return PackMethod::Unknown;
}

const char* PackMethodText(PackMethod method) {
    return method == PackMethod::Lzma ? "20" : "10";
}

// Fields are taken by byte offset because the layout has no padding: startFlag sits at byte 2,
// where a struct would normally align it to 4. EncodePackChunkHeader must mirror each change.
PackChunkHeader DecodePackChunkHeader(const unsigned char bytes[kPackChunkHeaderSize]) {
    PackChunkHeader header;
    header.mark[0] = bytes[0];
    header.mark[1] = bytes[1];
    header.startFlag = ReadLe32(bytes + 2);
    header.record = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    header.rawSize = ReadLe32(bytes + 8);
    header.packedSize = ReadLe32(bytes + 12);
    return header;
}

void EncodePackChunkHeader(const PackChunkHeader& header, unsigned char bytes[kPackChunkHeaderSize]) {
    bytes[0] = header.mark[0];
    bytes[1] = header.mark[1];
    WriteLe32(bytes + 2, header.startFlag);
    bytes[6] = static_cast<unsigned char>(header.record);
    bytes[7] = static_cast<unsigned char>(header.record >> 8);
    WriteLe32(bytes + 8, header.rawSize);
    WriteLe32(bytes + 12, header.packedSize);
}

uint64_t ReadLe64(const unsigned char* bytes) {
    // The upper half is widened first, as shifting a 32-bit value by 32 is undefined.
    return uint64_t{ReadLe32(bytes)} | uint64_t{ReadLe32(bytes + 4)} << 32;
}

void WriteLe64(unsigned char* bytes, uint64_t value) {
    WriteLe32(bytes, static_cast<uint32_t>(value));
    WriteLe32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

bool DecodePackChunk(PackMethod method, const unsigned char* in, size_t packedSize, unsigned char* out,
                     size_t rawSize) {
    if (packedSize > kPackMaxPackedChunk || rawSize > kPackMaxRawChunk)
        return false;
    // Neither decoder accepts empty input, so this case is settled here: sizes 0 and 0 succeed,
    // packed 0 with raw 5 fails.
    if (packedSize == 0)
        return rawSize == 0; // an empty chunk: nothing to decode
    switch (method) {
    case PackMethod::Deflate:
        return InflateRaw(in, packedSize, out, rawSize);
    case PackMethod::Lzma:
        return DecodeLzma(in, packedSize, out, rawSize);
    case PackMethod::Unknown:
        break;
    }
    return false;
}
