#pragma once
// The DES chunk cipher of the registration requests. Output: 4 bytes 0, 4 bytes of the input length modulo 1024
// (both little-endian), every whole 1024-byte chunk DES-CBC enciphered on its own, then the last partial chunk
// zero-filled to a multiple of 8 bytes and enciphered. Every chunk starts from an IV of eight zero bytes. The key
// is derived from the build's pass phrase as DES_string_to_key does.
#include <cstddef>
#include <string_view>
#include <vector>

// Replaces out with the enciphered form; false (out empty) when DES is not available.
bool DesEncryptChunks(const unsigned char* input, size_t length, std::vector<unsigned char>& out);
// The same with a given pass phrase.
bool DesEncryptChunks(std::string_view passPhrase, const unsigned char* input, size_t length,
                      std::vector<unsigned char>& out);
// The enciphered form as standard base64 (no line breaks, no closing NUL) in out. Returns the number of characters
// written, or -1 (out untouched) when they do not fit into capacity or DES is not available.
int DesEncryptToBase64(const unsigned char* input, size_t length, char* out, size_t capacity);
// Size of DesEncryptChunks' output for an input of `length` bytes.
size_t DesChunkCipherSize(size_t length);

// The inverse, as the receiving side (the registration servers) reads the enciphered form. Replaces out with the
// original bytes; false (out empty) when the input is not such a form (too short, a header length of 1024 or
// more, a body that does not match it) or DES is not available.
bool DesDecryptChunks(const unsigned char* input, size_t length, std::vector<unsigned char>& out);
bool DesDecryptChunks(std::string_view passPhrase, const unsigned char* input, size_t length,
                      std::vector<unsigned char>& out);
