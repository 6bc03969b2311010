#pragma once
// Copying a file's bytes and permission bits over another file. std::filesystem::copy_file (libstdc++ 12) opens
// both files without close-on-exec, so a program started meanwhile by another thread (WebKit starts its processes
// at any time) would keep the half-written copy open: a program file held open for writing cannot be started.
// Here both stay in the launcher.
#include <filesystem>
#include <system_error>

// Copies the regular file `from` over `to` (created, or emptied first), which gets the permission bits of `from`.
// A failure sets `error` and returns false; copying a file onto itself is refused (errc::file_exists) before
// anything is written.
bool CopyFileContents(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);
