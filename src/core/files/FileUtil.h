#pragma once
// Folders and whole files.
#include "platform/os/RegularFile.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Creates every missing folder of a path. With `isFile` the last component is a file name and is not created.
// A relative path is taken under the program's folder. False at the first folder that cannot be created.
bool CreateDirectories(const std::wstring& path, bool isFile);
// Makes a file writable by its owner again (the "normal" attributes), so that updates can replace it.
// A symbolic link is left alone. False when the file is missing or its mode cannot be changed.
bool ClearFileAttributes(const std::wstring& path);

class CFilePathMgr {
public:
    // Removes a file, or a folder with everything in it except the regular files whose names (compared exactly)
    // are in `keep`; those stay with the folders on the way to them. Symbolic links are never followed: a link
    // is removed as a link, never the folder or file it points to. A missing or empty path gives true.
    static bool RemoveDirOrFile(const std::wstring& path, bool isFile, const std::set<std::wstring>& keep);
};

// Removes the entry `relative` ('/'-separated names) below `folder`, walking from `folder` one level at a time
// without following a symbolic link: when a component on the way is a link nothing is removed (false), and a
// link named last is removed as a link, never what it points to. A folder goes with everything in it. A missing
// entry gives true; ".." in `relative` gives false.
bool RemoveBelowFolder(const std::wstring& folder, const std::wstring& relative);
// The names in the folder `relative` below `folder` (sorted), reached the same way; empty when a link is on the
// way, or the folder is missing or a link itself.
std::vector<std::wstring> ListBelowFolder(const std::wstring& folder, const std::wstring& relative);

// Files of one folder level (no recursion) matching a wildcard pattern ('*', '?', letter case ignored):
// key = relative name ("relative/name", or the name alone) lower-cased; value = (root, relative name as found).
using ScannedFiles = std::map<std::wstring, std::pair<std::wstring, std::wstring>>;
void ScanDirectoryFiles(const std::wstring& root, const std::wstring& relative, const std::wstring& pattern,
                        ScannedFiles& out);

// True when a file or folder exists at the path (a link counts by what it points to); an error while looking
// counts as absent.
bool PathExists(const std::wstring& path);
// True when the path names a folder (or a link to one).
bool IsDirectory(const std::wstring& path);

// The bounds of whole-file reads by kind of file (platform/os/RegularFile.h).
using platform::kImageFileLimit;
using platform::kListFileLimit;
using platform::kSmallFileLimit;

// The whole file, read to its end (so also files whose size the system does not know in advance, as under
// /proc), but only a regular file of at most `limit` bytes: the path is opened without blocking, so a FIFO, a
// device (also a link to /dev/zero) or a folder is refused at once. False, with `bytes` empty, when the file is
// missing, is no regular file, is larger than `limit` or cannot be read completely; each of these but a missing
// file writes one log line with the path and the reason.
bool ReadFileWithin(const std::wstring& path, size_t limit, std::string& bytes);
// ReadFileWithin's bytes; empty when it is empty or cannot be read.
std::string ReadFileToString(const std::wstring& path, size_t limit);
// Replaces the file's content (created when missing). False for an empty path, a path naming no regular file
// (a FIFO or device is left alone, and logged) or a failed open or write.
bool WriteFileFromBuffer(const std::wstring& path, const void* bytes, size_t length);
// Size in bytes, or -1 when the file's status cannot be read.
int64_t GetFileSize64(const std::wstring& path);

// ReadFileToString, true when the text is not empty.
bool ReadWholeFile(const std::wstring& path, std::string& text, size_t limit);
bool WriteStringToFile(const std::wstring& path, const std::string& text);
// Replaces the file in one step: the bytes go to a temporary file beside it, which is renamed over it, so no
// reader ever sees a half-written file and a failed write keeps the old one (the temporary file is removed).
// False when the temporary file cannot be written or renamed.
bool ReplaceFileWhole(const std::wstring& path, const std::string& bytes);
