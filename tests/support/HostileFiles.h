#pragma once
// What may stand where the launcher expects a file it reads whole: a FIFO (an open for reading would wait for a
// writer), a link to /dev/zero (never ends), a folder, or a file past the bound of its kind. The oversized file
// is sparse, so even a bound of a hundred megabytes costs no disk.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

enum class HostileFile { Fifo, LinkToDevZero, Folder, Oversized };

struct HostileCase {
    HostileFile kind;
    const char* name;
    std::wstring reason; // a piece of the log line that says why the file was refused
};

// Every kind, with the reason the launcher's reader logs for it.
const std::vector<HostileCase>& HostileCases();

// Replaces whatever is at `path` by the hostile kind (its folders are created); an oversized file is one byte
// longer than `bound`.
void PlaceHostileFile(const std::filesystem::path& path, HostileFile kind, size_t bound);

// `depth` opening brackets: JSON nested far deeper than any reply or record.
std::string DeepJson(size_t depth);

// The peak memory of this process so far, in bytes.
size_t PeakResidentBytes();

} // namespace testsupport
