/*
 * Sets or clears a file's execute bits according to its first bytes. SetRunnableByContent opens
 * the path once and SetModeByContent does the rest on that descriptor: it tests the type, reads up
 * to four bytes, asks IsProgramContent and changes the mode. A file put in its place meanwhile is
 * therefore not touched.
 */
#include "core/files/RunnableFile.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;
constexpr mode_t kDefaultUmask = 022;

// The umask without changing it: umask() can only be read by setting it, which would race with files
// created by other threads meanwhile. Linux shows it in /proc/self/status.
mode_t CurrentUmask() {
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kDefaultUmask;
    char text[4096];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return kDefaultUmask;
    // The read left one byte free for this terminator, which strstr needs.
    text[got] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (line == nullptr)
        return kDefaultUmask;
    char* end = nullptr;
    const unsigned long value = std::strtoul(line + 7, &end, 8);
    return end == line + 7 ? kDefaultUmask : static_cast<mode_t>(value & 0777);
}

bool SetModeByContent(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    char head[4] = {};
    ssize_t got;
    do
        got = pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    const bool program = IsProgramContent(std::string_view(head, static_cast<size_t>(got)));
    const mode_t kept = info.st_mode & 07777 & ~kExecuteBits;
    // With umask 022 a program of mode 0644 becomes 0755, and a data file of mode 0755 becomes
    // 0644.
    const mode_t wanted = kept | (program ? kExecuteBits & ~CurrentUmask() : 0);
    // fchmod is skipped when the mode already fits, so a file the process may read but does not
    // own can still succeed.
    return wanted == (info.st_mode & 07777) || fchmod(fd, wanted) == 0;
}

} // namespace

bool IsProgramContent(std::string_view firstBytes) {
    return firstBytes.starts_with("\177ELF") || firstBytes.starts_with("#!");
}

bool SetRunnableByContent(const std::wstring& path) {
    const int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool done = fd >= 0 && SetModeByContent(fd);
    // Logged before close(), which could overwrite errno.
    if (!done)
        LogLine(L"文件权限无法设置: " + path + L" " + Utf8ToWide(std::strerror(errno)));
    if (fd >= 0)
        close(fd);
    return done;
}
