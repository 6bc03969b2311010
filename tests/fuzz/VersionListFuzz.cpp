// Feeds arbitrary bytes as an installed and a new version list (split at a point the first byte chooses) to the
// comparison, and every line to the index-line parser. Nothing may crash; an accepted comparison yields only
// entries with flags 0, 1 or 2 whose keys are their lower-cased paths and whose paths stay inside the folder.
#include "core/files/SafeTargetPath.h"
#include "update/formats/VersionList.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

const std::filesystem::path& Scratch() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "verlist-fuzz-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = text.size() * data[0] / 255;
    Write(Scratch() / "old.txt", text.substr(0, split));
    Write(Scratch() / "new.txt", text.substr(split));

    for (const bool withInstalled : {false, true}) {
        VerFileMap map;
        const std::wstring installed = withInstalled ? (Scratch() / "old.txt").wstring() : std::wstring();
        if (!DiffVersionFiles(map, installed, (Scratch() / "new.txt").wstring()))
            continue;
        for (const auto& [key, entry] : map) {
            Check(entry.flag >= 0 && entry.flag <= 2);
            Check(key == MakeVerFileKey(entry.path));
            Check(IsSafeRelativePath(entry.path));
        }
    }
    VerFileEntry entry;
    ParseVerFileLine(entry, text, 2);
    return 0;
}
