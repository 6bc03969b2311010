/*
 * Enciphers byte buffers with DES-CBC under a key derived from a pass phrase, and reverses it. The
 * result is an 8-byte header followed by chunks of 1024 bytes, each started afresh from a zero IV,
 * with a shorter last chunk filled up to whole blocks. Both directions take the cipher from a
 * private OpenSSL context and hand over their output only when every step has worked. The
 * overloads without a phrase unmask the built-in one and wipe it afterwards, and the Base64
 * function builds on them.
 */
#include "core/text/DesChunkCipher.h"

#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextCodec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace {

// Must stay a multiple of 8, because padding is switched off. Changing it makes data enciphered
// earlier unreadable.
constexpr size_t kChunkSize = 1024;
// Two little-endian 32-bit values: zero, then the length of the last partial chunk. Reading looks
// only at the second.
constexpr size_t kHeaderSize = 8;
using DesBlock = std::array<unsigned char, 8>;

// DES lives in OpenSSL's "legacy" provider. It is loaded into a library context of our own, so the provider set
// that libcurl's TLS sees stays as it is.
class DesProvider {
public:
    DesProvider() {
        m_Context = OSSL_LIB_CTX_new();
        if (m_Context) {
            m_Legacy = OSSL_PROVIDER_load(m_Context, "legacy");
            // Loading a provider explicitly stops OpenSSL from adding the default one by itself,
            // so it is loaded here too.
            m_Default = OSSL_PROVIDER_load(m_Context, "default");
        }
        if (m_Legacy) {
            m_Cbc = EVP_CIPHER_fetch(m_Context, "DES-CBC", nullptr);
        }
        if (!m_Cbc) {
            LogLine(L"DES-CBC is not available: OpenSSL's legacy provider did not load");
        }
    }
    // Released in the reverse order of creation: the cipher belongs to a provider, and the
    // providers belong to the context.
    ~DesProvider() {
        EVP_CIPHER_free(m_Cbc);
        if (m_Default) {
            OSSL_PROVIDER_unload(m_Default);
        }
        if (m_Legacy) {
            OSSL_PROVIDER_unload(m_Legacy);
        }
        OSSL_LIB_CTX_free(m_Context);
    }
    DesProvider(const DesProvider&) = delete;
    DesProvider& operator=(const DesProvider&) = delete;

    const EVP_CIPHER* Cbc() const { return m_Cbc; }

private:
    OSSL_LIB_CTX* m_Context = nullptr;
    OSSL_PROVIDER* m_Legacy = nullptr;
    OSSL_PROVIDER* m_Default = nullptr;
    EVP_CIPHER* m_Cbc = nullptr;
};

const EVP_CIPHER* DesCbc() {
    // Loaded once, on first use, and safely when threads arrive together. A failed load also lasts
    // for the life of the process: callers then get null each time and must test for it.
    static const DesProvider provider;
    return provider.Cbc();
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// DES-CBC without padding of `length` bytes (a multiple of 8) from `iv` on; the output has the same length.
bool CbcEncrypt(EVP_CIPHER_CTX* ctx, const DesBlock& key, const DesBlock& iv, const unsigned char* in, size_t length,
                unsigned char* out) {
    // Each call initialises the context anew, so one context serves the key derivation and all
    // chunks. The length is passed to OpenSSL as an int and must fit in one.
    int written = 0;
    int tail = 0;
    return EVP_EncryptInit_ex2(ctx, DesCbc(), key.data(), iv.data(), nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
           EVP_EncryptUpdate(ctx, out, &written, in, static_cast<int>(length)) == 1 &&
           EVP_EncryptFinal_ex(ctx, out + written, &tail) == 1 && static_cast<size_t>(written + tail) == length;
}

// The inverse of CbcEncrypt.
bool CbcDecrypt(EVP_CIPHER_CTX* ctx, const DesBlock& key, const DesBlock& iv, const unsigned char* in, size_t length,
                unsigned char* out) {
    int written = 0;
    int tail = 0;
    return EVP_DecryptInit_ex2(ctx, DesCbc(), key.data(), iv.data(), nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
           EVP_DecryptUpdate(ctx, out, &written, in, static_cast<int>(length)) == 1 &&
           EVP_DecryptFinal_ex(ctx, out + written, &tail) == 1 && static_cast<size_t>(written + tail) == length;
}

void SetOddParity(DesBlock& key) {
    for (auto& byte : key) {
        // The lowest bit is replaced so that the byte has an odd number of ones: 0x03 keeps 0x02,
        // which is already odd, while 0x06 becomes 0x07.
        const unsigned high = byte & 0xFE;
        byte = static_cast<unsigned char>(high | ((std::popcount(high) & 1) ? 0 : 1));
    }
}

// The key that DES_string_to_key makes of a pass phrase: the bytes folded into 8 (every other run of 8 with its
// bits reversed), odd parity, then the CBC checksum of the phrase under that key with the key as IV.
bool StringToKey(EVP_CIPHER_CTX* ctx, std::string_view phrase, DesBlock& key) {
    key.fill(0);
    for (size_t i = 0; i < phrase.size(); ++i) {
        unsigned j = static_cast<unsigned char>(phrase[i]);
        // Bytes 0 to 7 go to key[0] to key[7], shifted left to leave the parity bit free. Bytes 8
        // to 15 go to key[7] down to key[0], and byte 16 starts again at key[0].
        if (i % 16 < 8) {
            key[i % 8] ^= static_cast<unsigned char>(j << 1);
        } else {
            // Reverses the bits by swapping halves, then pairs, then neighbours: 0x61 becomes
            // 0x16, 0x49 and finally 0x86.
            j = ((j << 4) & 0xF0) | ((j >> 4) & 0x0F);
            j = ((j << 2) & 0xCC) | ((j >> 2) & 0x33);
            j = ((j << 1) & 0xAA) | ((j >> 1) & 0x55);
            key[7 - i % 8] ^= static_cast<unsigned char>(j);
        }
    }
    SetOddParity(key);
    // CBC over the phrase, zero-filled to whole blocks, one block at a time: the last cipher block is the checksum.
    DesBlock chain = key;
    for (size_t offset = 0; offset < phrase.size(); offset += 8) {
        DesBlock block{};
        std::memcpy(block.data(), phrase.data() + offset, std::min<size_t>(8, phrase.size() - offset));
        // The chain is both IV and output. That works because OpenSSL copies the IV at
        // initialisation, before the block is written over it.
        if (!CbcEncrypt(ctx, key, chain, block.data(), block.size(), chain.data())) {
            return false;
        }
    }
    key = chain;
    // The checksum's low bits are arbitrary cipher output, so parity has to be set a second time.
    SetOddParity(key);
    return true;
}

// Written byte by byte, so the result does not depend on the machine's byte order: 1000 is stored
// as E8 03 00 00.
void PutLittleEndian32(unsigned char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

uint32_t GetLittleEndian32(const unsigned char* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

} // namespace

size_t DesChunkCipherSize(size_t length) {
    // For 2500 bytes the remainder is 452, which fills up to 456: 8 + 2048 + 456 = 2512.
    const size_t remainder = length % kChunkSize;
    return kHeaderSize + (length - remainder) + (remainder + 7) / 8 * 8;
}

bool DesEncryptChunks(std::string_view passPhrase, const unsigned char* input, size_t length,
                      std::vector<unsigned char>& out) {
    // Cleared first and assigned only at the end, so a failure leaves it empty. The input must
    // therefore not point into this vector.
    out.clear();
    const CipherCtx ctx(EVP_CIPHER_CTX_new());
    DesBlock key{};
    if (!DesCbc() || !ctx || !StringToKey(ctx.get(), passPhrase, key)) {
        return false;
    }
    std::vector<unsigned char> result(DesChunkCipherSize(length), 0);
    const size_t remainder = length % kChunkSize;
    PutLittleEndian32(result.data(), 0);
    PutLittleEndian32(result.data() + 4, static_cast<uint32_t>(remainder));
    const DesBlock zeroIv{};
    size_t offset = 0;
    // Takes the whole chunks only; afterwards offset stands at the first byte of the remainder.
    for (; offset + kChunkSize <= length; offset += kChunkSize) {
        if (!CbcEncrypt(ctx.get(), key, zeroIv, input + offset, kChunkSize, result.data() + kHeaderSize + offset)) {
            return false;
        }
    }
    if (remainder > 0) {
        // The remainder is copied into a zero-filled buffer because enciphering whole blocks
        // straight from the input would read past its end.
        std::vector<unsigned char> last((remainder + 7) / 8 * 8, 0);
        std::memcpy(last.data(), input + offset, remainder);
        if (!CbcEncrypt(ctx.get(), key, zeroIv, last.data(), last.size(), result.data() + kHeaderSize + offset)) {
            return false;
        }
    }
    OPENSSL_cleanse(key.data(), key.size());
    out = std::move(result);
    return true;
}

bool DesDecryptChunks(std::string_view passPhrase, const unsigned char* input, size_t length,
                      std::vector<unsigned char>& out) {
    out.clear();
    if (length < kHeaderSize) {
        return false;
    }
    // The header holds the length of the last partial chunk; the body is the whole chunks plus that chunk
    // zero-filled to whole blocks, so both must add up to what arrived.
    const size_t remainder = GetLittleEndian32(input + 4);
    const size_t body = length - kHeaderSize;
    const size_t paddedTail = (remainder + 7) / 8 * 8;
    // The order matters: body must be at least paddedTail before the subtraction, or the unsigned
    // result would wrap. With 2512 bytes and a remainder of 452, body is 2504 and 2504 - 456 =
    // 2048, two whole chunks.
    if (remainder >= kChunkSize || body < paddedTail || (body - paddedTail) % kChunkSize != 0) {
        return false;
    }
    const CipherCtx ctx(EVP_CIPHER_CTX_new());
    DesBlock key{};
    if (!DesCbc() || !ctx || !StringToKey(ctx.get(), passPhrase, key)) {
        return false;
    }
    std::vector<unsigned char> plain(body, 0);
    const DesBlock zeroIv{};
    bool ok = true;
    // A failure ends the loop through the flag instead of returning, so the key is wiped below in
    // either case.
    for (size_t offset = 0; ok && offset < body; offset += kChunkSize) {
        const size_t size = std::min(kChunkSize, body - offset);
        ok = CbcDecrypt(ctx.get(), key, zeroIv, input + kHeaderSize + offset, size, plain.data() + offset);
    }
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) {
        return false;
    }
    // Cuts off the zero fill: 2504 - 456 + 452 gives back 2500 bytes. Success means that the sizes
    // fit and OpenSSL took the data; the phrase itself is not checked.
    plain.resize(body - paddedTail + remainder);
    out = std::move(plain);
    return true;
}

bool DesDecryptChunks(const unsigned char* input, size_t length, std::vector<unsigned char>& out) {
    std::string phrase = Unmask(kMaskedDesPassPhrase);
    const bool ok = DesDecryptChunks(phrase, input, length, out);
    // The unmasked phrase is wiped whether or not the work succeeded. OPENSSL_cleanse is used
    // because a plain memset before destruction may be optimised away.
    OPENSSL_cleanse(phrase.data(), phrase.size());
    return ok;
}

bool DesEncryptChunks(const unsigned char* input, size_t length, std::vector<unsigned char>& out) {
    std::string phrase = Unmask(kMaskedDesPassPhrase);
    const bool ok = DesEncryptChunks(phrase, input, length, out);
    OPENSSL_cleanse(phrase.data(), phrase.size());
    return ok;
}

int DesEncryptToBase64(const unsigned char* input, size_t length, char* out, size_t capacity) {
    // The check is on the size of the real output, which for short inputs is larger than twice the input.
    const size_t needed = (DesChunkCipherSize(length) + 2) / 3 * 4;
    // One input byte makes 16 enciphered bytes and so 24 characters. The buffer is tested before
    // any work is done.
    if (capacity < needed) {
        return -1;
    }
    std::vector<unsigned char> enciphered;
    if (!DesEncryptChunks(input, length, enciphered)) {
        return -1;
    }
    const std::string text = EncodeBase64With(kStandardBase64Alphabet, enciphered.data(), enciphered.size());
    // No terminating zero is written; the caller has to use the returned length.
    std::memcpy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}
