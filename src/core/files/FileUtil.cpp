/*
 * Wraps POSIX and std::filesystem calls behind helpers that take wide-string paths, converting
 * each path to UTF-8 before the system sees it. Removal runs through one recursive walk over open
 * folder descriptors, which RemoveDirOrFile enters from a full path and RemoveBelowFolder from a
 * descriptor reached one name at a time. Descriptors change owner on the way: the walk closes the
 * one it is given, while the helper that opens folders below a root leaves the root to its caller.
 * Reads share one size-limited reader, and writes share one loop that the whole-file replacement
 * points at a temporary file. Since errno carries the reason for a failure, it is copied before
 * any later call can overwrite it.
 */
#include "core/files/FileUtil.h"

#include "core/files/PathUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/os/FoldCase.h"
#include "platform/os/RegularFile.h"

#include <fmt/xchar.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string Native(const std::wstring& path) {
    return WideToUtf8(path);
}

// Walks an opened folder, removing what is not kept. Works on folder descriptors (openat/unlinkat with
// O_NOFOLLOW) so no entry, not even one swapped for a link during the walk, leads outside the folder.
// `stayed` notes a kept file; `lastError` holds the result of the last step.
void RemoveDirEntry(int folderFd, const std::set<std::wstring>& keep, bool& stayed, int& lastError) {
    // On success the stream owns `folderFd` and closedir releases it; on failure it must be closed
    // by hand. Either way the caller must not close or use the descriptor after this call.
    DIR* folder = fdopendir(folderFd);
    if (folder == nullptr) {
        lastError = errno;
        close(folderFd);
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        // The entry itself is examined, so a link to a folder does not count as a folder and is
        // unlinked below instead of being entered.
        if (fstatat(dirfd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            lastError = errno;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int childFd = openat(dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0) {
                lastError = errno;
                continue;
            }
            // Each child reports separately, so a kept file holds only the folders above it. With
            // `a.cfg` kept in `d/e/a.cfg`, `e` reports it to `d` and both remain, while an emptied
            // sibling of `e` is still removed.
            bool childStayed = false;
            RemoveDirEntry(childFd, keep, childStayed, lastError);
            if (childStayed) {
                stayed = true;
                continue;
            }
            // A folder that still holds something (a link, a special file) is kept as it is.
            if (unlinkat(dirfd(folder), name.c_str(), AT_REMOVEDIR) == 0)
                lastError = 0;
            else if (errno != ENOTEMPTY && errno != EEXIST)
                lastError = errno;
        } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            // `keep` is matched against the bare name at every depth, not against a path. A link
            // bearing a kept name is still removed.
            if (S_ISREG(info.st_mode) && keep.count(Utf8ToWide(name)) != 0) {
                stayed = true;
                continue;
            }
            // A link goes as a link; what it points to is never touched.
            lastError = unlinkat(dirfd(folder), name.c_str(), 0) == 0 ? 0 : errno;
        }
    }
    closedir(folder);
}

// The '/'-separated names of a relative path; empty names and "." are dropped, ".." makes the path unusable.
bool SplitRelative(const std::wstring& relative, std::vector<std::string>& names) {
    // For example, `a//./b/` gives `a` and `b`.
    const std::string text = Native(relative);
    size_t start = 0;
    // The bound includes the text's size so that the piece after the last slash is taken too. For
    // `a/b` the pieces end at 1 and 3, and `start` becomes 4, past the size of 3, which ends the
    // loop.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('/', start), text.size());
        const std::string name = text.substr(start, end - start);
        if (name == "..")
            return false;
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = end + 1;
    }
    // Success guarantees at least one name, which callers rely on when they use `names.back()` or
    // `names.size() - 1`.
    return !names.empty();
}

// Opens the folder `names[0..count)` below the open folder `rootFd`, one level at a time and never through a
// link: a linked or missing component gives -1 with errno set (ELOOP or ENOTDIR for a link, ENOENT when gone).
int OpenFolderBelow(int rootFd, const std::vector<std::string>& names, size_t count) {
    // The loop closes each level as it moves on, so it works on a duplicate and `rootFd` stays
    // open for the caller. A count of zero returns just that duplicate.
    int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; i < count && fd >= 0; ++i) {
        const int next = openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Closing the previous level may change errno, and callers need the value left by openat.
        const int error = errno;
        close(fd);
        fd = next;
        errno = error;
    }
    return fd;
}

// Tries up to ten times in a row, without a pause, but only for errors that can pass, such as a
// folder being filled again while it is emptied. Other errors end it at once. A path already gone
// is no error to remove_all.
bool RemoveAllWithRetries(const std::string& path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::error_code error;
        // remove_all removes a symbolic link as a link and never descends through it.
        std::filesystem::remove_all(path, error);
        if (!error)
            return true;
        if (error != std::errc::directory_not_empty && error != std::errc::permission_denied &&
            error != std::errc::device_or_resource_busy)
            return false;
    }
    return false;
}

} // namespace

bool CreateDirectories(const std::wstring& path, bool isFile) {
    std::wstring full = path;
    // The loop below creates only what stands before a slash, so the added one brings in the last
    // component. `/a/b` yields just `/a` for a file, but `/a` and `/a/b` for a folder.
    if (!isFile)
        full += L'/';
    GetFullPath(full, L"");
    if (full.empty() || full[0] != L'/')
        return false;
    // The search starts at 1 to pass over the root's own slash, which would give an empty prefix.
    for (size_t slash = full.find(L'/', 1); slash != std::wstring::npos; slash = full.find(L'/', slash + 1)) {
        const std::string prefix = Native(full.substr(0, slash));
        struct stat info {};
        if (stat(prefix.c_str(), &info) == 0)
            continue;
        // EEXIST is accepted because someone else may create the folder between stat and mkdir.
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool ClearFileAttributes(const std::wstring& path) {
    const std::string native = Native(path);
    struct stat info {};
    if (lstat(native.c_str(), &info) != 0)
        return false;
    // chmod follows links, so going on would change the mode of the link's target.
    if (S_ISLNK(info.st_mode))
        return true;
    // Bits are only added: 0444 becomes 0644 and 0555 becomes 0755.
    return chmod(native.c_str(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

bool CFilePathMgr::RemoveDirOrFile(const std::wstring& path, bool isFile, const std::set<std::wstring>& keep) {
    if (path.empty())
        return true;
    const std::string native = Native(path);
    struct stat info {};
    if (lstat(native.c_str(), &info) != 0)
        return errno == ENOENT;
    // lstat reports a link to a folder as a link, so it is unlinked here. The result of
    // ClearFileAttributes is ignored, because unlink depends on the rights of the containing
    // folder, not on the file's mode.
    if (isFile || !S_ISDIR(info.st_mode)) {
        ClearFileAttributes(path);
        return unlink(native.c_str()) == 0;
    }
    const int folderFd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    bool stayed = false;
    int lastError = 0;
    RemoveDirEntry(folderFd, keep, stayed, lastError);
    // With nothing kept, the folder itself must go too, along with the special files the walk
    // passes over. Otherwise the folder has to remain, and the walk's last step decides the
    // result.
    if (!stayed)
        return RemoveAllWithRetries(native);
    return lastError == 0;
}

void ScanDirectoryFiles(const std::wstring& root, const std::wstring& relative, const std::wstring& pattern,
                        ScannedFiles& out) {
    const std::wstring folder = relative.empty() ? root : root + L"/" + relative;
    DIR* listing = opendir(Native(folder).c_str());
    if (listing == nullptr)
        return;
    // "*.*" means every file on Windows, also names without a dot.
    const std::string glob = pattern == L"*.*" ? "*" : Native(pattern);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // Links are followed here, so a link to a file is listed, while a broken link is skipped.
        // The folder test also drops `.` and `..`.
        if (fstatat(dirfd(listing), name.c_str(), &info, 0) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        const std::wstring wideName = Utf8ToWide(name);
        const std::wstring relativeName = relative.empty() ? wideName : relative + L"/" + wideName;
        // `out` is not cleared, and an equal key is overwritten. Scanning a second root into the
        // same map therefore lets its files replace those of the first: `ui/Main.xml` and
        // `ui/main.XML` share one entry.
        out[platform::FoldCase(relativeName)] = {root, relativeName};
    }
    closedir(listing);
}

bool PathExists(const std::wstring& path) {
    struct stat info {};
    return stat(Native(path).c_str(), &info) == 0;
}

bool IsDirectory(const std::wstring& path) {
    struct stat info {};
    return stat(Native(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadFileWithin(const std::wstring& path, size_t limit, std::string& bytes) {
    const platform::FileRead result = platform::ReadRegularFile(Native(path), limit, bytes);
    // Saved before the path conversions and logging below can change it.
    const int error = errno;
    switch (result) {
    case platform::FileRead::Read:
        return true;
    case platform::FileRead::Missing:
        return false;
    case platform::FileRead::NotRegular:
        LogLine(L"文件不予读取, 不是普通文件 (文件夹, 管道或设备): " + path);
        return false;
    case platform::FileRead::TooLarge:
        LogLine(fmt::format(L"文件不予读取, 超过 {} 字节: {}", limit, path));
        return false;
    case platform::FileRead::Failed:
        LogLine(L"文件读取失败: " + path + L": " + Utf8ToWide(std::strerror(error)));
        return false;
    }
    return false;
}

std::string ReadFileToString(const std::wstring& path, size_t limit) {
    std::string bytes;
    // The result is dropped, so callers that must tell an empty file from a failed read need
    // ReadFileWithin itself.
    ReadFileWithin(path, limit, bytes);
    return bytes;
}

bool WriteFileFromBuffer(const std::wstring& path, const void* bytes, size_t length) {
    if (path.empty())
        return false;
    // Opened without blocking and cut only once it shows itself a regular file: a FIFO in the file's place
    // would hold the writer until some reader came, and a device is not the file's content.
    const int fd = open(Native(path).c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat info {};
    // The check is made on the open descriptor, so it concerns the very file that is cut and
    // written, even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        LogLine(L"文件不予写入, 不是普通文件 (管道或设备): " + path);
        return false;
    }
    const auto* data = static_cast<const char*>(bytes);
    size_t done = 0;
    // One write may take only part of the data, so the loop continues from `done`. A length of
    // zero skips it and leaves an empty file.
    while (done < length) {
        const ssize_t put = write(fd, data + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    // close comes first in the condition so that it runs even after a short write; it can also
    // report a write error that surfaced late.
    return close(fd) == 0 && done == length;
}

int64_t GetFileSize64(const std::wstring& path) {
    struct stat info {};
    if (stat(Native(path).c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

bool ReadWholeFile(const std::wstring& path, std::string& text, size_t limit) {
    text = ReadFileToString(path, limit);
    return !text.empty();
}

bool WriteStringToFile(const std::wstring& path, const std::string& text) {
    return WriteFileFromBuffer(path, text.data(), text.size());
}

bool ReplaceFileWhole(const std::wstring& path, const std::string& bytes) {
    if (path.empty())
        return false;
    // Staying in the same folder keeps the rename within one file system, and the process id
    // separates concurrent processes. For process 4321, `/a/b.json` goes through
    // `/a/b.json.4321.tmp`.
    const std::wstring temporary = path + L"." + std::to_wstring(getpid()) + L".tmp";
    // rename swaps the directory entry: a link at `path` is itself replaced, and the result
    // carries the temporary file's mode, not the old file's.
    if (WriteStringToFile(temporary, bytes) && std::rename(Native(temporary).c_str(), Native(path).c_str()) == 0)
        return true;
    std::remove(Native(temporary).c_str());
    return false;
}

bool RemoveBelowFolder(const std::wstring& folder, const std::wstring& relative) {
    std::vector<std::string> names;
    if (!SplitRelative(relative, names))
        return false;
    // `folder` itself may be a link; only the names below it are held to the no-link rule.
    const int rootFd = open(Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return false;
    // Stops one name short, since removing an entry needs its parent: `mods/x/file` opens
    // `mods/x`, and a single name gives the root again.
    const int parentFd = OpenFolderBelow(rootFd, names, names.size() - 1);
    const int walkError = errno;
    close(rootFd);
    // A missing parent means the entry is gone already, which counts as success; a link on the way
    // gives another error and so false.
    if (parentFd < 0)
        return walkError == ENOENT;
    const std::string& name = names.back();
    struct stat info {};
    bool removed = true;
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        removed = errno == ENOENT;
    } else if (S_ISDIR(info.st_mode)) {
        const int childFd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        bool stayed = false;
        int lastError = 0;
        // The walk takes over `childFd`. Its two reports are not needed, because the unlinkat that
        // follows fails if anything is left inside.
        if (childFd >= 0)
            RemoveDirEntry(childFd, {}, stayed, lastError);
        removed = childFd >= 0 && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
    } else {
        removed = unlinkat(parentFd, name.c_str(), 0) == 0;
    }
    close(parentFd);
    return removed;
}

std::vector<std::wstring> ListBelowFolder(const std::wstring& folder, const std::wstring& relative) {
    std::vector<std::wstring> entries;
    std::vector<std::string> names;
    if (!SplitRelative(relative, names))
        return entries;
    const int rootFd = open(Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return entries;
    const int fd = OpenFolderBelow(rootFd, names, names.size());
    close(rootFd);
    if (fd < 0)
        return entries;
    // From here closedir releases `fd`; only a failed fdopendir leaves it to be closed by hand.
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        close(fd);
        return entries;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back(Utf8ToWide(name));
    }
    closedir(listing);
    // readdir gives no fixed order, so sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end());
    return entries;
}
