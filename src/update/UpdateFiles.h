#pragma once
// File steps of the update engine and the hand-over on wide paths.
#include <string>
#include <system_error>

// True when the path names an existing regular file.
bool FileExists(const std::wstring& path);
// Clears the file's attributes and deletes it; true when it is gone afterwards (a missing file counts as gone).
bool DeleteFileIfExists(const std::wstring& path);
// Copies `from` over `to` (replacing it), keeping `from`'s permissions; false with the error set on failure.
bool CopyFileOver(const std::wstring& from, const std::wstring& to, std::error_code& error);
// Renames a file; false with the error set on failure.
bool RenameFile(const std::wstring& from, const std::wstring& to, std::error_code& error);
// Lets the owner (and others) run the file; a downloaded launcher gets this only after its MD5 was checked.
bool MakeExecutable(const std::wstring& path);
