#pragma once
// The content of an area's Extra folder as version-list entries, for the local verification.
#include "update/formats/VersionList.h"

#include <string>
#include <vector>

// Appends the entries below `root` + `relative` (relative may be empty) whose names match `pattern` ('*' and
// '?', letter case ignored; "*.*" matches every name): folders as "/rel/name/" with size 0, size text "0" and
// MD5 "0", each followed by its own content; files as "/rel/name" with their size (low 32 bits) and an empty
// MD5. Every entry has flag 2 and kind 0. Files named "filelist.txt" in any letter case are left out, and so are
// symbolic links (a link never leads the scan out of the folder or round in a circle).
void ScanFilesRecursive(const std::wstring& root, const std::wstring& relative, const std::wstring& pattern,
                        std::vector<VerFileEntry>& list);

// Number of hashing workers for a scan of `entries` entries: 1 below 20, else 4.
int VerifyWorkerCountFor(size_t entries);
