/*
 * Puts awkward things in place of a regular file and pairs each kind with a piece of the log text
 * expected for it, so a test can loop over the cases. It also makes deeply nested JSON and
 * measures peak memory.
 */
#include "support/HostileFiles.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace testsupport {

const std::vector<HostileCase>& HostileCases() {
    static const std::vector<HostileCase> cases = {
        {HostileFile::Fifo, "a FIFO", L"不是普通文件"},
        {HostileFile::LinkToDevZero, "a link to /dev/zero", L"不是普通文件"},
        {HostileFile::Folder, "a folder", L"不是普通文件"},
        {HostileFile::Oversized, "a file past its bound", L"字节"},
    };
    return cases;
}

void PlaceHostileFile(const std::filesystem::path& path, HostileFile kind, size_t bound) {
    std::filesystem::create_directories(path.parent_path());
    // This removes a link itself and not its target, so a link to /dev/zero left by an earlier
    // case can be replaced.
    std::filesystem::remove_all(path);
    switch (kind) {
    case HostileFile::Fifo:
        if (mkfifo(path.c_str(), 0644) != 0)
            throw std::runtime_error("mkfifo failed: " + path.string());
        return;
    case HostileFile::LinkToDevZero:
        std::filesystem::create_symlink("/dev/zero", path);
        return;
    case HostileFile::Folder:
        std::filesystem::create_directory(path);
        return;
    case HostileFile::Oversized:
        std::ofstream(path, std::ios::binary).put('<');
        std::filesystem::resize_file(path, bound + 1);
        return;
    }
}

std::string DeepJson(size_t depth) {
    return std::string(depth, '[');
}

size_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux counts this in KiB. It is a high-water mark that does not fall when memory is freed.
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

} // namespace testsupport
