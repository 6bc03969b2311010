/*
 * Wraps std::filesystem for wide paths, turning each into UTF-8 first. Failures come back as a
 * bool or error code, since the filesystem operations used here are the overloads that take an
 * error_code.
 */
#include "update/UpdateFiles.h"

#include "core/files/FileCopy.h"
#include "core/files/FileUtil.h"
#include "core/text/TextConv.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path Native(const std::wstring& path) {
    return fs::path(WideToUtf8(path));
}

} // namespace

bool FileExists(const std::wstring& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(Native(path), error);
}

bool DeleteFileIfExists(const std::wstring& path) {
    std::error_code error;
    const fs::path native = Native(path);
    // symlink_status does not follow links, so a link whose target is missing still counts as
    // present and is removed itself.
    if (!fs::exists(fs::symlink_status(native, error)))
        return true;
    ClearFileAttributes(path);
    fs::remove(native, error);
    return !fs::exists(fs::symlink_status(native, error));
}

bool CopyFileOver(const std::wstring& from, const std::wstring& to, std::error_code& error) {
    // Callers may reuse one error object for several steps, so an earlier failure is dropped
    // first.
    error.clear();
    if (FileExists(to))
        ClearFileAttributes(to);
    return CopyFileContents(Native(from), Native(to), error);
}

bool RenameFile(const std::wstring& from, const std::wstring& to, std::error_code& error) {
    error.clear();
    fs::rename(Native(from), Native(to), error);
    return !error;
}

bool MakeExecutable(const std::wstring& path) {
    std::error_code error;
    // Bits are added to those already set: mode 0644 becomes 0755, and 0600 becomes 0711.
    fs::permissions(Native(path),
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec | fs::perms::owner_read |
                        fs::perms::owner_write,
                    fs::perm_options::add, error);
    return !error;
}
