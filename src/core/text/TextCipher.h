#pragma once
// The marked text cipher: RC4 with the build's key, wrapped in Encode64 text and prefixed by the build's
// three-character marker and a mode character ('1' enciphered, '0' plain). Texts without the marker pass through
// unchanged, so plain and enciphered values can stand in the same places.
#include <cstddef>
#include <string>

// An empty input gives false and leaves result alone; an already marked input is copied, never enciphered twice.
bool EncryptMarkedText(const std::string& input, std::string& result);
// An unmarked input is copied unchanged (true). False, with result untouched, for an empty input, a mode other
// than '0' and '1', or an enciphered payload cut short inside a group of four characters.
bool DecryptMarkedText(const std::string& input, std::string& result);
// RC4 in place; enciphering and deciphering are the same operation. An empty key leaves the data alone.
void Rc4Crypt(const unsigned char* key, size_t keyLength, unsigned char* data, size_t dataLength);
// Rebuilds the cipher marker or key from its stored form (kCipherMask).
std::string BuildMaskedString(const unsigned char* stored, size_t storedLength);
