/*
 * Turns the difference between a published and an installed file list into an ordered walk over
 * the files that need work. Compare or TakeVerifiedEntries fills the map of changes, Begin prunes
 * it and sets two cursors into it, and NextFile, NextToFetch and EntryHandled move them on. Both
 * cursors are iterators into that one map, so the pruning has to come before they are set. Entries
 * reported as installed are copied into a second map, from which the list on disk is written.
 */
#include "update/FilePhase.h"

#include "update/UpdateFiles.h"

void FilePhase::Reset(const std::wstring& installedListPath) {
    Clear();
    m_InstalledListPath = installedListPath;
}

void FilePhase::Clear() {
    m_DiffMap.clear();
    m_InstalledMap.clear();
    // Clearing the map invalidates its iterators, so both cursors must be set again.
    m_DiffCursor = m_DiffMap.end();
    m_FetchCursor = m_DiffMap.end();
}

bool FilePhase::Compare(const std::wstring& publishedPath) {
    const std::wstring installed = FileExists(m_InstalledListPath) ? m_InstalledListPath : std::wstring();
    return DiffVersionFiles(m_DiffMap, installed, publishedPath);
}

void FilePhase::TakeVerifiedEntries(const std::vector<VerFileEntry>& entries) {
    for (const VerFileEntry& entry : entries)
        m_DiffMap[MakeVerFileKey(entry.path)] = entry;
}

void FilePhase::KeepChangedEntries() {
    for (auto it = m_DiffMap.begin(); it != m_DiffMap.end();) {
        if (it->second.flag == kVerFlagAddOrReplace) {
            ++it;
            continue;
        }
        if (it->second.flag == kVerFlagUnchanged)
            m_InstalledMap[it->first] = it->second;
        // An entry with some other flag is dropped here without being recorded as installed.
        it = m_DiffMap.erase(it);
    }
}

void FilePhase::Begin() {
    KeepChangedEntries();
    m_DiffCursor = m_DiffMap.begin();
    m_FetchCursor = m_DiffCursor;
    m_TotalCount = static_cast<int>(m_DiffMap.size());
    m_ApplyTriesLeft = kTriesPerFile;
    m_InstalledList.Begin(m_InstalledListPath);
    m_InstalledList.Flush(m_InstalledMap, false);
}

namespace {

// Folder entries (and entries without a digest) are not fetched: the files inside a folder create it.
bool IsFetched(const VerFileEntry& entry) {
    return entry.flag == kVerFlagAddOrReplace && entry.md5 != "0";
}

} // namespace

const VerFileEntry* FilePhase::NextFile(bool& movedOn) {
    movedOn = false;
    for (; m_DiffCursor != m_DiffMap.end(); ++m_DiffCursor, movedOn = true) {
        if (IsFetched(m_DiffCursor->second))
            return &m_DiffCursor->second;
    }
    return nullptr;
}

void FilePhase::RewindFetches() {
    m_FetchCursor = m_DiffCursor;
}

const VerFileEntry* FilePhase::NextToFetch() {
    for (; m_FetchCursor != m_DiffMap.end(); ++m_FetchCursor) {
        // The cursor steps past the entry before it is returned, so the next call starts behind
        // it.
        if (IsFetched(m_FetchCursor->second))
            return &(m_FetchCursor++)->second;
    }
    return nullptr;
}

const VerFileEntry* FilePhase::Current() const {
    return m_DiffCursor != m_DiffMap.end() ? &m_DiffCursor->second : nullptr;
}

// Call only while Current() is not null: the cursor is advanced without an end check.
void FilePhase::EntryHandled(bool installed, bool writeListNow) {
    ++m_DoneCount;
    if (installed) {
        m_InstalledMap[m_DiffCursor->first] = m_DiffCursor->second;
        m_InstalledList.FileHandled(m_InstalledMap);
    } else if (writeListNow) {
        m_InstalledList.Flush(m_InstalledMap);
    }
    ++m_DiffCursor;
}

void FilePhase::WriteInstalledList() {
    m_InstalledList.Flush(m_InstalledMap);
}

bool FilePhase::RetryCurrent() {
    // With 2 tries, the first failure leaves 1 and returns true; the second leaves 0, restores 2
    // and returns false.
    if (--m_ApplyTriesLeft > 0)
        return true;
    m_ApplyTriesLeft = kTriesPerFile;
    return false;
}

void FilePhase::ResetCounts() {
    m_TotalCount = 0;
    m_DoneCount = 0;
}
