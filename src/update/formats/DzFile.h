#pragma once
// ".dz" difference files: zip archives whose entries are unpacked into a folder.
#include <string>

// Writes every entry of the zip archive under `destDir`. Entry names are UTF-8 when bit 11 of the entry's flag
// is set, else code page 437; an entry is a folder when its MS-DOS directory attribute is set or its name ends
// with '/' or '\'; an empty name is skipped; a leading separator stands for `destDir` itself.
// True when the archive was read to its end (also with no entries). False at the first entry that cannot be
// read, whose data fails its CRC, that cannot be written, or whose name would lead outside `destDir` (logged);
// entries written before the failure stay on disk.
bool ExtractZipToDir(const std::wstring& archivePath, const std::wstring& destDir);
