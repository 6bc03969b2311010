/*
 * Two independent checks on the web engine: which download addresses may be used, and whether a
 * file on disk is a shared library for this machine. The first filters a semicolon-separated list
 * by scheme and host and logs what it drops. The second compares the start of the ELF header with
 * constants fixed when the program is built, and gives a reason for each refusal.
 */
#include "windows/InstallChecks.h"

#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"

#include <cstdio>
#include <elf.h>
#include <memory>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kMachine = EM_RISCV;
#else
#error "the web engine check needs this machine's ELF architecture number"
#endif
// Pointer size picks the class: 8 bytes means 64-bit, anything else 32-bit.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

bool IsLoopbackHost(std::string host) {
    StrToLowerAscii(host);
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// The host of "scheme://host[:port]/..." ("[v6]" brackets removed); empty when the URL has none.
std::string HostOf(const std::string& url) {
    const size_t start = url.find("://");
    if (start == std::string::npos)
        return {};
    // Without a path, query or fragment the search gives npos; the count is then huge and substr
    // stops at the end of the text.
    std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
    // Anything up to the last @ is user information, not part of the host.
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    // Handled before the port is cut, because an IPv6 address has colons of its own: [::1]:80
    // gives ::1.
    if (!authority.empty() && authority.front() == '[')
        return authority.substr(1, authority.find(']') - 1);
    return authority.substr(0, authority.find(':'));
}

} // namespace

std::string AllowedEnginePackMirrors(const std::string& mirrorText) {
    std::string allowed;
    std::vector<std::string> entries;
    StrSplit(entries, ';', true, mirrorText);
    for (std::string entry : entries) {
        StrTrim(entry, " \t");
        if (entry.empty())
            continue;
        // A lowered copy is compared, so HTTPS is accepted too, while the kept entry retains its
        // own spelling.
        std::string scheme = entry.substr(0, entry.find("://"));
        StrToLowerAscii(scheme);
        // Plain http passes only for a loopback host, where the transfer does not leave the
        // machine.
        if (scheme == "https" || (scheme == "http" && IsLoopbackHost(HostOf(entry)))) {
            allowed += (allowed.empty() ? "" : ";") + entry;
            continue;
        }
        LogLine(L"网页引擎下载地址不是 https, 不使用: " + Utf8ToWide(entry));
    }
    return allowed;
}

bool IsLoadableWebEngine(const std::wstring& path, std::wstring& why) {
    // The file is closed on every return path, and fclose is not called when opening failed. The e
    // in the mode is glibc's close-on-exec flag, so a program started meanwhile does not inherit
    // the handle.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(WideToUtf8(path).c_str(), "rbe"), &std::fclose);
    unsigned char ident[EI_NIDENT] = {};
    if (!file || std::fread(ident, 1, sizeof ident, file.get()) != sizeof ident) {
        why = L"文件无法读取或太短";
        return false;
    }
    if (ident[EI_MAG0] != ELFMAG0 || ident[EI_MAG1] != ELFMAG1 || ident[EI_MAG2] != ELFMAG2 ||
        ident[EI_MAG3] != ELFMAG3) {
        why = L"不是 ELF 文件";
        return false;
    }
    // Tested before the 16-bit fields are read: once the byte order matches, they can be compared
    // without swapping.
    if (ident[EI_CLASS] != kClass || ident[EI_DATA] != kByteOrder) {
        why = L"ELF 字长或字节序与本机不符";
        return false;
    }
    // e_type and e_machine follow the identification bytes in both classes, in the file's (= our) byte order.
    uint16_t typeAndMachine[2] = {};
    // The first read stopped right after the 16 identification bytes, so these four follow without
    // a seek.
    if (std::fread(typeAndMachine, 1, sizeof typeAndMachine, file.get()) != sizeof typeAndMachine) {
        why = L"ELF 头不完整";
        return false;
    }
    if (typeAndMachine[0] != ET_DYN) {
        why = L"不是共享库";
        return false;
    }
    if (typeAndMachine[1] != kMachine) {
        why = L"ELF 架构与本机不符";
        return false;
    }
    return true;
}
