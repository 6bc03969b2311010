#include "core/files/FileCopy.h"

#include "platform/os/OwnedFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(std::error_code& error, int code) {
    error.assign(code, std::generic_category());
    return false;
}

// Writes every byte of `in` to `out`: copy_file_range where the file systems allow it, read and write otherwise.
bool CopyBytes(int in, int out) {
    for (;;) {
        const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put > 0) {
                done += put;
            } else if (put == 0 || errno != EINTR) {
                if (put == 0)
                    errno = EIO;
                return false;
            }
        }
    }
}

} // namespace

bool CopyFileContents(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
    error.clear();
    // O_NONBLOCK: a named pipe put where a file was expected is refused below instead of blocking the open.
    platform::OwnedFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat source {};
    if (in.get() < 0 || fstat(in.get(), &source) != 0)
        return Fail(error, errno);
    if (!S_ISREG(source.st_mode))
        return Fail(error, EINVAL);
    struct stat existing {};
    if (stat(to.c_str(), &existing) == 0 && existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
        return Fail(error, EEXIST);
    const mode_t mode = source.st_mode & 07777;
    platform::OwnedFd out(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode));
    if (out.get() < 0)
        return Fail(error, errno);
    // An existing file keeps its mode through open; it takes the source's, as a new one does.
    if (fchmod(out.get(), mode) != 0 || !CopyBytes(in.get(), out.get()))
        return Fail(error, errno);
    if (!out.Close())
        return Fail(error, errno);
    return true;
}
