/*
 * Turns texts into their marked, enciphered form and reads marked texts back. Enciphering runs RC4
 * over a copy of the input, encodes the bytes with Encode64 and puts marker and mode in front;
 * deciphering checks these, decodes the payload and runs RC4 again. Marker and key are unmasked
 * anew for each use, so nothing is kept between calls.
 */
#include "core/text/TextCipher.h"

#include "core/text/MaskedTexts.h"
#include "core/text/TextCodec.h"

#include <array>
#include <utility>

namespace {

// Five characters are the three of the marker, the mode and at least one of payload. This makes
// the fixed positions 3 and 4 valid in DecryptMarkedText.
bool IsMarked(const std::string& text, const std::string& marker) {
    return text.size() >= 5 && text.compare(0, marker.size(), marker) == 0;
}

void CryptWithBuildKey(std::string& data) {
    const std::string key = BuildMaskedString(kMaskedCipherKey.stored, kMaskedCipherKey.storedLength);
    Rc4Crypt(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
             reinterpret_cast<unsigned char*>(data.data()), data.size());
}

} // namespace

std::string BuildMaskedString(const unsigned char* stored, size_t storedLength) {
    return UnmaskString(stored, storedLength, kCipherMask);
}

void Rc4Crypt(const unsigned char* key, size_t keyLength, unsigned char* data, size_t dataLength) {
    // The key schedule takes an index modulo the key length, which must therefore not be zero.
    if (keyLength == 0) {
        return;
    }
    // The state starts afresh on every call, so one message has to be passed whole, not in pieces.
    std::array<unsigned char, 256> state;
    for (size_t i = 0; i < state.size(); ++i) {
        state[i] = static_cast<unsigned char>(i);
    }
    unsigned j = 0;
    for (size_t i = 0; i < state.size(); ++i) {
        j = (j + state[i] + key[i % keyLength]) & 0xFF;
        std::swap(state[i], state[j]);
    }
    unsigned a = 0;
    unsigned b = 0;
    for (size_t n = 0; n < dataLength; ++n) {
        a = (a + 1) & 0xFF;
        b = (b + state[a]) & 0xFF;
        std::swap(state[a], state[b]);
        data[n] ^= state[(state[a] + state[b]) & 0xFF];
    }
}

bool EncryptMarkedText(const std::string& input, std::string& result) {
    if (input.empty()) {
        return false;
    }
    const std::string marker = BuildMaskedString(kMaskedCipherMarker.stored, kMaskedCipherMarker.storedLength);
    if (IsMarked(input, marker)) {
        result = input;
        return true;
    }
    std::string bytes = input;
    CryptWithBuildKey(bytes);
    // Five input bytes become eight encoded characters, so the result has 3 + 1 + 8 = 12.
    result = marker + "1" + Encode64(bytes.data(), bytes.size());
    return true;
}

bool DecryptMarkedText(const std::string& input, std::string& result) {
    if (input.empty()) {
        return false;
    }
    const std::string marker = BuildMaskedString(kMaskedCipherMarker.stored, kMaskedCipherMarker.storedLength);
    if (!IsMarked(input, marker)) {
        result = input;
        return true;
    }
    // The mode is the fourth character alone; the payload behind it is never read as part of a number.
    const char mode = input[3];
    // A mode that is '0' or no digit at all marks a plain payload, which ends at its first NUL if
    // it has one. The digits '2' to '9' are refused further down.
    if (mode == '0' || mode < '0' || mode > '9') {
        const size_t nul = input.find('\0', 4);
        result = input.substr(4, nul == std::string::npos ? std::string::npos : nul - 4);
        return true;
    }
    if (mode != '1') {
        return false;
    }
    // Decode64 reads a cut-short group leniently; a cipher text cut short inside a group is refused instead.
    bool whole = false;
    std::string bytes = Decode64(input.data() + 4, input.size() - 4, &whole);
    if (!whole) {
        return false;
    }
    CryptWithBuildKey(bytes);
    // The result is assigned only after every check has passed, so a refused text leaves the
    // caller's value as it was.
    result = std::move(bytes);
    return true;
}
