#pragma once
// The part of a content kind's update that compares the published list with the installed one and walks the
// changed entries: which entries are new or changed, which one is being fetched, how many are done, and the
// installed list on disk, which names only the unchanged entries and the files installed so far. The engine
// owns one and drives it from its download and install steps.
#include "update/InstalledList.h"
#include "update/formats/VersionList.h"

#include <atomic>
#include <string>
#include <vector>

class FilePhase {
public:
    // A new comparison for a kind whose installed list lives at `installedListPath`: the entries of the last
    // one are forgotten.
    void Reset(const std::wstring& installedListPath);
    // Forgets the entries and ends the walk (a repair or a verification starts over).
    void Clear();
    const std::wstring& InstalledListPath() const { return m_InstalledListPath; }

    // Compares the published list with the installed list, when there is one, into the changed entries. False
    // when the published list cannot be read or parsed.
    bool Compare(const std::wstring& publishedPath);
    // Takes the entries a local verification found as the changed entries.
    void TakeVerifiedEntries(const std::vector<VerFileEntry>& entries);
    bool HasChanges() const { return !m_DiffMap.empty(); }
    const VerFileMap& Changes() const { return m_DiffMap; }
    const VerFileMap& Installed() const { return m_InstalledMap; }

    // Keeps only new or changed entries; unchanged ones count as installed.
    void KeepChangedEntries();
    // Starts the walk at the first changed entry; from now on the installed list on disk names only the
    // unchanged entries and the files handled so far.
    void Begin();
    // Moves past folder entries (the files inside them create them). The file entry to fetch, or null when the
    // walk is over; `movedOn` tells whether the walk left the entry it stood on.
    const VerFileEntry* NextFile(bool& movedOn);
    // The entry being fetched or installed; null before the walk or after its end.
    const VerFileEntry* Current() const;
    // Downloads run ahead of the walk: the fetch cursor hands out the file entries from the current one on, each
    // once, until it is rewound to the current entry (its fetches were dropped and it must be fetched again).
    void RewindFetches();
    // The next file entry to fetch, or null past the last.
    const VerFileEntry* NextToFetch();
    // The current entry was handled: recorded as installed when `installed`; a skipped entry of a list that is
    // kept whole (`writeListNow`) makes the list be written at once. The walk moves to the next entry.
    void EntryHandled(bool installed, bool writeListNow);
    // Writes the installed list with everything handled so far.
    void WriteInstalledList();

    // The current file may be tried again after a failed install; false once its tries are used (they restart).
    bool RetryCurrent();
    void ResetTries() { m_ApplyTriesLeft = kTriesPerFile; }
    // Files skipped in this comparison (they keep the published list from being installed whole).
    int SkippedFiles() const { return m_SkippedFiles; }
    void CountSkipped() { ++m_SkippedFiles; }
    void ResetSkipped() { m_SkippedFiles = 0; }

    // Progress of the walk, read by the download callbacks on the queue's thread.
    int TotalCount() const { return m_TotalCount.load(); }
    int DoneCount() const { return m_DoneCount.load(); }
    void ResetCounts();

    // The installed-list writer, for its measurements.
    const InstalledListWriter& InstalledList() const { return m_InstalledList; }

private:
    static constexpr int kTriesPerFile = 2;

    VerFileMap m_DiffMap;
    VerFileMap m_InstalledMap;
    VerFileMap::iterator m_DiffCursor = m_DiffMap.end();
    VerFileMap::iterator m_FetchCursor = m_DiffMap.end(); // never behind m_DiffCursor
    InstalledListWriter m_InstalledList;
    std::wstring m_InstalledListPath;
    int m_ApplyTriesLeft = kTriesPerFile;
    int m_SkippedFiles = 0;
    std::atomic<int> m_TotalCount{0};
    std::atomic<int> m_DoneCount{0};
};
