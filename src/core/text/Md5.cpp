/*
 * Computes MD5 digests with OpenSSL's EVP functions for memory blocks, piecewise streams and
 * files, and turns them into hex text. Whole-file hashing is range hashing from offset 0, and both
 * text functions end in Md5ToHex. Stream and file hashing share NewMd5, whose null result they
 * report as false. A stream takes its Update calls first and then one Final, which closes the EVP
 * context.
 */
#include "core/text/Md5.h"

#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct CtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Md5Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// Null when the context cannot be allocated or MD5 cannot be started, so callers test the pointer
// before feeding bytes.
Md5Ctx NewMd5() {
    Md5Ctx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return nullptr;
    return ctx;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

// Large enough that system calls cost little next to the hashing itself.
constexpr size_t kReadBlock = 64 * 1024;

} // namespace

struct CMd5Stream::Context {
    Md5Ctx ctx = NewMd5();
};

CMd5Stream::CMd5Stream() : m_Context(new Context) {}

CMd5Stream::~CMd5Stream() {
    delete m_Context;
}

void CMd5Stream::Update(const void* bytes, size_t length) {
    if (m_Context->ctx && length > 0)
        EVP_DigestUpdate(m_Context->ctx.get(), bytes, length);
}

bool CMd5Stream::Final(unsigned char digest[kMd5DigestSize]) {
    unsigned int length = 0;
    return m_Context->ctx && EVP_DigestFinal_ex(m_Context->ctx.get(), digest, &length) == 1;
}

void Md5Buffer(const void* bytes, size_t length, unsigned char digest[kMd5DigestSize]) {
    unsigned int size = 0;
    EVP_Digest(bytes, length, digest, &size, EVP_md5(), nullptr);
}

bool Md5File(const std::wstring& path, unsigned char digest[kMd5DigestSize]) {
    return Md5FileRange(path, digest, 0);
}

bool Md5FileRange(const std::wstring& path, unsigned char digest[kMd5DigestSize], int64_t offset) {
    Fd file;
    // Only a regular file has a digest: a FIFO would block the open and a device (a link to /dev/zero) never ends.
    file.fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (file.fd < 0 || fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The size is taken once, before reading. An offset equal to it is accepted and gives the
    // digest of no bytes.
    const off_t size = lseek(file.fd, 0, SEEK_END);
    if (size < 0 || offset < 0 || size < offset)
        return false;
    if (lseek(file.fd, offset, SEEK_SET) != offset)
        return false;
    posix_fadvise(file.fd, offset, 0, POSIX_FADV_SEQUENTIAL);
    Md5Ctx ctx = NewMd5();
    if (!ctx)
        return false;
    std::vector<unsigned char> buffer(kReadBlock);
    // Signed, because a file that grows meanwhile can return more bytes than were left, which
    // takes the count below zero and must still end the loop.
    int64_t remaining = size - offset;
    while (remaining > 0) {
        ssize_t got = read(file.fd, buffer.data(), buffer.size());
        if (got < 0) {
            // A signal can interrupt the read before any byte arrives; the same read is then
            // simply repeated.
            if (errno == EINTR)
                continue;
            return false;
        }
        // The file became shorter after its size was taken; the digest covers the bytes read so
        // far.
        if (got == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got));
        remaining -= got;
    }
    unsigned int length = 0;
    return EVP_DigestFinal_ex(ctx.get(), digest, &length) == 1;
}

std::string Md5ToHex(const unsigned char digest[kMd5DigestSize]) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text(kMd5DigestSize * 2, '0');
    for (size_t i = 0; i < kMd5DigestSize; ++i) {
        // The high half of the byte comes first: 0x3F gives '3', then 'F'.
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return text;
}

std::string GetFileMd5Hex(const std::wstring& path) {
    unsigned char digest[kMd5DigestSize] = {};
    if (!Md5File(path, digest))
        std::memset(digest, 0, sizeof digest);
    return Md5ToHex(digest);
}

std::string Md5HexUpper(const std::string& text, bool lowerFirst) {
    // Lower-casing works in place, so it is done on a copy and the caller's text keeps its case.
    std::string bytes = text;
    if (lowerFirst)
        StrToLowerAscii(bytes);
    unsigned char digest[kMd5DigestSize];
    Md5Buffer(bytes.data(), bytes.size(), digest);
    return Md5ToHex(digest);
}
