#include "platform/os/RegularFile.h"
#include "platform/os/OwnedFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

FileRead ReadRegularFile(const std::string& path, size_t limit, std::string& bytes, bool followLinks) {
    bytes.clear();
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; for a regular file it changes nothing.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const OwnedFd file(open(path.c_str(), flags));
    if (file.get() < 0)
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    struct stat info {};
    if (fstat(file.get(), &info) != 0)
        return FileRead::Failed;
    if (!S_ISREG(info.st_mode))
        return FileRead::NotRegular;
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > limit)
        return FileRead::TooLarge;
    // The size is only a first guess (files under /proc report 0, a file may grow while it is read): one byte
    // more than the limit is asked for, so a file that passes it shows itself.
    std::string read(std::min(static_cast<size_t>(info.st_size), limit) + 1, '\0');
    size_t done = 0;
    for (;;) {
        if (done == read.size()) {
            if (done > limit)
                return FileRead::TooLarge;
            read.resize(std::min(read.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(file.get(), read.data() + done, read.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileRead::Failed;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    if (done > limit)
        return FileRead::TooLarge;
    read.resize(done);
    bytes = std::move(read);
    return FileRead::Read;
}

} // namespace platform
