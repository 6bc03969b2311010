// File MD5 throughput of the launcher's GetFileMd5Hex against md5sum on the same file, in one run.
// Usage: bench_md5 [size in MiB, default 256]. Prints both times and the speed ratio (launcher / md5sum).
#include "core/text/Md5.h"
#include "core/text/TextConv.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes a file of pseudo-random data, hashes it in turn with GetFileMd5Hex and with an md5sum
// process, and keeps the best of three times for each. The two digests must also agree, otherwise
// the program returns 1 after printing its figures.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives the digest, or an empty string when the pipe does not open or nothing is printed; an empty
// result then fails the comparison in main.
std::string RunMd5sum(const std::string& path) {
    std::string command = "md5sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char buffer[128] = {};
    std::string out = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
    pclose(pipe);
    // An MD5 digest is 32 hex digits; the file name after it is cut off.
    return out.substr(0, 32);
}

} // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 256;
    const auto dir = std::filesystem::temp_directory_path() / "launcher-bench-md5";
    std::filesystem::create_directories(dir);
    const auto file = dir / "data.bin";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The fixed seed gives the same data on every run.
        std::mt19937_64 random(42);
        std::vector<uint64_t> block(1 << 17); // 1 MiB
        for (long i = 0; i < mib; ++i) {
            for (auto& word : block)
                word = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    // Warm the page cache once so both tools read from memory.
    RunMd5sum(file.string());

    // Start values far above any real time, so the first round replaces them.
    double best_ours = 1e9, best_ref = 1e9;
    std::string ours, ref;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        ours = GetFileMd5Hex(Utf8ToWide(file.string()));
        best_ours = std::min(best_ours, Seconds(start));
        start = std::chrono::steady_clock::now();
        // This time includes starting the shell and md5sum, which weighs more the smaller the file
        // is.
        ref = RunMd5sum(file.string());
        best_ref = std::min(best_ref, Seconds(start));
    }
    // md5sum prints lower-case digits, and the comparison below is exact, so they are raised to
    // upper case first.
    for (auto& c : ref)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::filesystem::remove_all(dir);

    std::printf("file: %ld MiB\n", mib);
    std::printf("launcher GetFileMd5Hex: %.3f s (%.0f MiB/s) %s\n", best_ours, mib / best_ours, ours.c_str());
    std::printf("md5sum:                 %.3f s (%.0f MiB/s) %s\n", best_ref, mib / best_ref, ref.c_str());
    // Times are inverted to compare speeds: md5sum 0.50 s and launcher 0.40 s give 1.25.
    std::printf("speed ratio launcher/md5sum: %.3f (goal >= 0.95)\n", best_ref / best_ours);
    if (ours != ref) {
        std::printf("digests differ\n");
        return 1;
    }
    return 0;
}
