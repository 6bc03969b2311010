#pragma once
// MD5 digests (RFC 1321) of buffers and files, and their text as 32 upper-case hex digits.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kMd5DigestSize = 16;

void Md5Buffer(const void* bytes, size_t length, unsigned char digest[kMd5DigestSize]);

// A digest fed piece by piece, for data that is hashed as it goes by (a file while it is written).
class CMd5Stream {
public:
    CMd5Stream();
    ~CMd5Stream();
    CMd5Stream(const CMd5Stream&) = delete;
    CMd5Stream& operator=(const CMd5Stream&) = delete;
    void Update(const void* bytes, size_t length);
    // The digest of everything fed so far; false when the digest could not be computed.
    bool Final(unsigned char digest[kMd5DigestSize]);

private:
    struct Context;
    Context* m_Context;
};
// Digest of a whole file; false when it is no regular file (a folder, FIFO or device) or cannot be opened or read.
bool Md5File(const std::wstring& path, unsigned char digest[kMd5DigestSize]);
// Digest of the bytes from `offset` to the end; false when the file is shorter than the offset.
// The file is streamed through a fixed buffer, never held whole in memory.
bool Md5FileRange(const std::wstring& path, unsigned char digest[kMd5DigestSize], int64_t offset);
// The digest text of a whole file; 32 '0' characters when the file cannot be read.
std::string GetFileMd5Hex(const std::wstring& path);
// MD5 of the text's bytes as 32 upper-case hex digits; with lowerFirst the bytes 'A'..'Z' are lower-cased first,
// wherever they stand (also as the second byte of a GB18030 character).
std::string Md5HexUpper(const std::string& text, bool lowerFirst);
// A digest as 32 upper-case hex digits ("%02X" per byte).
std::string Md5ToHex(const unsigned char digest[kMd5DigestSize]);
