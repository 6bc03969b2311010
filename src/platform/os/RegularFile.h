#pragma once
// Reading a file whole when the path may name something else: a folder, a FIFO that would block the reader
// forever, a link to a device such as /dev/zero that never ends, or a file far larger than its kind can be.
#include <cstddef>
#include <string>

namespace platform {

// Bounds of whole-file reads, by the kind of file; a file above the bound of its kind is refused whole.
// Settings files, records (the password record, recent servers, favourites), layouts and small system files:
constexpr size_t kSmallFileLimit = size_t{4} << 20;
// Skin images:
constexpr size_t kImageFileLimit = size_t{16} << 20;
// Server lists and their cached copies, area lists, version lists (a client of many files lists megabytes):
constexpr size_t kListFileLimit = size_t{128} << 20;

enum class FileRead {
    Read,       // `bytes` holds the whole file
    Missing,    // nothing at the path (or a link to nothing)
    NotRegular, // a folder, FIFO, socket or device (also through a link)
    TooLarge,   // more than the limit, by its size or by what a read delivered
    Failed,     // the open or a read failed; errno says why
};

// Opens `path` without blocking and without taking a controlling terminal (O_RDONLY | O_NONBLOCK | O_NOCTTY |
// O_CLOEXEC, and O_NOFOLLOW unless `followLinks`), checks with fstat that it is a regular file and reads it to
// its end, at most `limit` bytes. Files whose size the system does not know in advance (under /proc) read to
// their end as well. Anything but Read leaves `bytes` empty.
FileRead ReadRegularFile(const std::string& path, size_t limit, std::string& bytes, bool followLinks = true);

} // namespace platform
