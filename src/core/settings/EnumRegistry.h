#pragma once
// Enum files: the names under which settings files show enumerated values ("enum") and flag combinations
// ("cmob" in the enum file, "comb" as a member type). Each file is loaded once per process into a registry
// keyed by its lower-cased file name; lookups search every loaded file by enum type name. Any thread may load
// and convert; a loaded record never changes.
//
// Enum file layout:
//   <anyroot enumfile=".." desc="..">
//       <enum type="enum" name="Colour" desc=".."> <data name="Red" value="5" desc=".." /> ... </enum>
//       <enum type="cmob" name="Flags" desc=".."> <data name="A" desc=".." /> ... </enum>
#include <map>
#include <string>
#include <vector>

struct EnumEntry {
    std::string name;
    int value = 0;
    std::string desc;
};

struct EnumTypeDesc {
    std::string kind; // "enum" or "cmob"; any other kind has no entries
    std::string name;
    std::string desc;
    std::map<int, EnumEntry> entries; // by value, ascending
};

struct EnumFileRecord {
    std::string enumFile;
    std::string desc;
    std::vector<EnumTypeDesc> types; // file order
};

// Text that stands for a value no entry names.
inline constexpr const char* kEnumNotFound = "Enum_Not_Found";

// The registry record of an enum file, loading it on first use; null for an empty path or a file that does not
// load (no record is kept then, so a later call tries again). Paths that differ only in folder or in letter
// case of the file name share one record.
const EnumFileRecord* LoadEnumFile(const std::string& path);

// Name of a value ("enum"), or names joined by '|' in ascending bit order ("cmob"); kEnumNotFound otherwise.
std::string EnumValueToText(const std::string& typeName, int value);
// Value of a name ("enum"), or the OR of '|'-separated names ("cmob", blanks ignored); -1 when any name is
// unknown or no type has that name.
int EnumTextToValue(const std::string& typeName, const std::string& text);
