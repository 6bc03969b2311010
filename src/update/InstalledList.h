#pragma once
// The installed version list of a content phase ("vkr_ver.dat", the agent-resource and Extra "filelist" copies),
// written from an entry map. The file is always replaced whole: the text goes to a temporary file beside it,
// is flushed to disk and renamed over the list, so a crash at any moment leaves either the old or the new list.
#include "update/formats/VersionList.h"

#include <chrono>
#include <cstddef>
#include <string>

// The list text: per entry in key order "path,size,md5,flag" and CR LF, the path as UTF-8 with its case kept.
std::string FormatVersionList(const VerFileMap& map);

// Replaces the list at `path` with the map's entries (missing folders created). An empty map deletes the list
// and gives false. False, with "差异文件创建错误!" as the patch last-error text, when the new list cannot be
// written; the old list then stays as it was.
bool WriteDiffFile(const VerFileMap& map, const std::wstring& path);
// The same; with `durable` false the new list is not forced to the disk before the rename (a crashed process
// still leaves the old or the new list; only a power loss could lose the latest one).
bool WriteDiffFile(const VerFileMap& map, const std::wstring& path, bool durable);

// Keeps the installed list of a running phase close behind the handled files without rewriting a big list
// after every file: it writes once enough files were handled since the last write (a number that grows with
// the list) or a second has passed, and whenever Flush is called; between two writes at least fifty times the
// last write's duration passes, so the writing stays a small share of the update.
// Between writes the list names a subset of the installed files, never a file whose bytes are not in place.
class InstalledListWriter {
public:
    // Starts a phase whose list lives at `path`; the counters restart.
    void Begin(const std::wstring& path);
    // One file was handled and `map` now says so; writes when the batch is full or the interval has passed.
    void FileHandled(const VerFileMap& map);
    // Writes `map` now (when a phase was begun), forced to the disk when `durable`; the result of WriteDiffFile,
    // false without a phase.
    bool Flush(const VerFileMap& map, bool durable = true);

    const std::wstring& Path() const { return m_path; }
    // Number of list writes and the time they took since Begin.
    size_t Writes() const { return m_writes; }
    double WriteSeconds() const { return m_writeSeconds; }

private:
    bool WriteNow(const VerFileMap& map, bool durable);

    std::wstring m_path;
    size_t m_pending = 0;
    size_t m_writes = 0;
    double m_writeSeconds = 0;
    std::chrono::steady_clock::time_point m_lastWrite{};
    std::chrono::steady_clock::duration m_lastDuration{};
};
