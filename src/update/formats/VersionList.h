#pragma once
// Version lists: one UTF-8 line per file or folder of a client folder, "path,size,MD5,flag", and the comparison
// of an installed list with a newly published one. Package indexes use the same record with ", " separators.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Flags of an entry after the comparison.
constexpr int kVerFlagUnchanged = 0;
constexpr int kVerFlagAddOrReplace = 1;
constexpr int kVerFlagDelete = 2;

// Kinds, chosen from the path: how the installer unpacks a downloaded file.
constexpr int kVerKindZip = 0;   // path contains ".dz": a zip archive extracted into a folder
constexpr int kVerKindZlib = 1;  // path contains ".fz": a zlib stream expanded into a file
constexpr int kVerKindPlain = 3; // any other file, copied as it is

struct VerFileEntry {
    std::wstring path;     // as written, converted from UTF-8; begins with '/' (or '\')
    int64_t size = 0;      // the size field as a 32-bit decimal (clamped at the 32-bit ends), widened
    std::string sizeText;  // the size field exactly as written
    std::string md5;       // 32 hex digits, or "0" for a folder; compared as text, letter case counts
    int32_t flag = 0;      // see kVerFlag...; the comparison overwrites what the line says
    int32_t kind = 0;      // see kVerKind...
};

// Entries under their path with 'A'-'Z' lowered, walked in ascending order of the wide characters.
using VerFileMap = std::map<std::wstring, VerFileEntry>;

// The map key of a path: only the letters A to Z are lowered.
std::wstring MakeVerFileKey(const std::wstring& path);

// Sets one field of `entry`: index 0 path and kind, 1 size and sizeText, 2 md5, 3 flag; other indexes are ignored.
void ParseVerFileField(VerFileEntry& entry, std::string_view field, int index);

// Splits one line into fields handed to ParseVerFileField. After each comma the reading goes on `skipAfterComma`
// characters later: 1 for version lists (","), 2 for package indexes (", "). Missing fields keep their defaults,
// fields past the fourth are ignored.
void ParseVerFileLine(VerFileEntry& entry, std::string_view line, size_t skipAfterComma);

// Fills `map` with the union of the installed list (may be an empty path: then every new entry is new) and the
// new list: flag 2 for installed entries no longer listed, 1 for new or changed ones (MD5 text differs), 0 for
// unchanged ones. Entries whose path could name something outside the client folder are logged and left out.
// False, with the reason in the patch last-error text, when a list cannot be read or the new list's first line
// is not of the form "/path,size,md5,flag"; the map then holds what was stored before the failure.
bool DiffVersionFiles(VerFileMap& map, const std::wstring& installedPath, const std::wstring& newPath);
