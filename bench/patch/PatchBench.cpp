// The content-update formats beside reference tools on the same data, in one run:
//   (a) comparing two version lists of 100,000 entries (1 % removed, 1 % changed, 1,000 added) vs diff(1),
//       then the same with the launcher's log written to a file (one line per installed entry);
//   (b) extracting a ".dz" of 2,000 files vs unzip -o -q;
//   (c) expanding a ".fz" vs python3's zlib inflating the same stream in one pass;
//   (d) applying a single-file LZMA ".pz" vs xz --format=lzma -dc on the same data.
// Every measured step runs in its own process (this program re-run with --op), so its wall time and peak
// resident memory (GNU time) are its own. Usage: bench_patch [MiB for (b)-(d), default 256; (b) uses 200/256 of it]
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "patch/DiffFileWriters.h"
#include "patch/PatchPackWriter.h"
#include "update/formats/DzFile.h"
#include "update/formats/FzFile.h"
#include "update/formats/PatchPackFile.h"
#include "update/formats/VersionList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Measure {
    double seconds = 1e9;
    long peakKiB = 0;
    bool ok = true;
};

// Runs the command (argument vector, optional stdout file), best wall time of `rounds`, largest peak memory.
Measure Run(const std::vector<std::string>& command, const std::string& stdoutPath = "", int rounds = 3,
            const std::string& clearBefore = "") {
    Measure best;
    for (int round = 0; round < rounds; ++round) {
        if (!clearBefore.empty()) {
            fs::remove_all(clearBefore);
            fs::create_directories(clearBefore);
        }
        // GNU time reports the command's own peak; a child spawned from this process would inherit this
        // process's peak as its starting value.
        const std::string peakFile = fs::temp_directory_path() / "launcher-bench-patch-peak";
        std::vector<std::string> wrapped = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
        wrapped.insert(wrapped.end(), command.begin(), command.end());
        std::vector<char*> argv;
        for (const std::string& part : wrapped)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!stdoutPath.empty())
            posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            best.ok = false;
            return best;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        posix_spawn_file_actions_destroy(&actions);
        best.ok = best.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        best.seconds = std::min(best.seconds, seconds);
        // The last word of the report is the peak; a failing command gets a line about its status first.
        long peakKiB = 0;
        std::ifstream report(peakFile);
        for (std::string word; report >> word;)
            peakKiB = std::atol(word.c_str());
        best.peakKiB = std::max(best.peakKiB, peakKiB);
    }
    return best;
}

void Report(const char* what, const Measure& ours, const Measure& reference, const char* referenceName,
            double megabytes, const char* goal) {
    std::printf("%s\n", what);
    const auto line = [megabytes](const char* name, const Measure& m) {
        std::printf("  %-28s %8.1f ms", name, m.seconds * 1000);
        if (megabytes > 0)
            std::printf(" %8.0f MiB/s", megabytes / m.seconds);
        std::printf("   peak %7.1f MiB%s\n", m.peakKiB / 1024.0, m.ok ? "" : "   FAILED");
    };
    line("launcher", ours);
    line(referenceName, reference);
    std::printf("  speed ratio launcher/%s: %.2f   goal: %s\n", referenceName, reference.seconds / ours.seconds,
                goal);
}

// Text-like bytes that compress about as well as client files do.
void WriteSample(const fs::path& path, uint64_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 4000; ++i) {
        std::string word;
        for (int n = 3 + static_cast<int>(random() % 8); n > 0; --n)
            word += static_cast<char>('a' + random() % 26);
        words.push_back(word + (random() % 5 == 0 ? "\n" : " "));
    }
    std::string block;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (uint64_t written = 0; written < size;) {
        block.clear();
        while (block.size() < (1 << 20))
            block += words[random() % words.size()];
        const size_t count = static_cast<size_t>(std::min<uint64_t>(block.size(), size - written));
        out.write(block.data(), static_cast<std::streamsize>(count));
        written += count;
    }
}

std::string Md5Text(uint64_t value) {
    char text[33];
    std::snprintf(text, sizeof(text), "%016llX%016llX", static_cast<unsigned long long>(value * 0x9E3779B97F4A7C15ull),
                  static_cast<unsigned long long>(value));
    return text;
}

// Both lists in key order, as the list maker and the installer write them.
void WriteLists(const fs::path& oldList, const fs::path& newList) {
    std::vector<std::pair<std::string, int>> paths;
    for (int i = 0; i < 100000; ++i)
        paths.emplace_back("/data/folder" + std::to_string(i % 300) + "/file" + std::to_string(i) + ".dat", i);
    for (int i = 0; i < 1000; ++i)
        paths.emplace_back("/data/new/added" + std::to_string(i) + ".dat", -1 - i);
    std::sort(paths.begin(), paths.end());
    std::ofstream before(oldList, std::ios::binary), after(newList, std::ios::binary);
    for (const auto& [path, i] : paths) {
        if (i < 0) { // 1,000 added
            after << path << ",100," << Md5Text(1000000 - i) << ",1\r\n";
            continue;
        }
        before << path << "," << (i * 13 % 100000) << "," << Md5Text(i) << ",1\r\n";
        if (i % 100 == 1)
            continue; // 1 % removed
        after << path << "," << (i * 13 % 100000) << "," << Md5Text(i % 100 == 2 ? i + 7 : i) << ",1\r\n";
    }
}

// The measured steps, each run in a process of its own.
int RunOperation(const std::string& op, char** args) {
    if (op == "diff" || op == "diff-logged") {
        // The launcher logs to a file once started; the logged form writes every comparison line there.
        if (op == "diff-logged")
            SetLogFilePath(Utf8ToWide(args[2]));
        VerFileMap map;
        return DiffVersionFiles(map, Utf8ToWide(args[0]), Utf8ToWide(args[1])) && map.size() == 101000 ? 0 : 1;
    }
    if (op == "dz")
        return ExtractZipToDir(Utf8ToWide(args[0]), Utf8ToWide(args[1])) ? 0 : 1;
    if (op == "fz-file")
        return ExpandFzFile(Utf8ToWide(args[0]), Utf8ToWide(args[1])) ? 0 : 1;
    if (op == "fz-data") {
        // The whole file in memory, as the installer reads it, and the expansion written out.
        std::ifstream in(args[0], std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string output;
        if (!ExpandFzData(input, output))
            return 1;
        std::ofstream(args[1], std::ios::binary).write(output.data(), static_cast<std::streamsize>(output.size()));
        return 0;
    }
    if (op == "pz") {
        CPatchPackFile package;
        return package.Unpack(Utf8ToWide(args[0]), Utf8ToWide(args[1])) ? 0 : 1;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--op") == 0)
        return RunOperation(argv[2], argv + 3);
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path dir = fs::temp_directory_path() / "launcher-bench-patch";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string d = dir.string();
    std::string error;
    std::printf("data: %llu MiB, in %s\n\n", static_cast<unsigned long long>(mib), d.c_str());

    // (a) version lists
    WriteLists(dir / "old.txt", dir / "new.txt");
    const Measure diffOurs = Run({self, "--op", "diff", d + "/old.txt", d + "/new.txt"}, "/dev/null", 5);
    Measure diffRef = Run({"diff", d + "/old.txt", d + "/new.txt"}, "/dev/null", 5);
    diffRef.ok = true; // diff exits with 1 because the lists differ
    Report("(a) compare version lists of 100,000 entries", diffOurs, diffRef, "diff", 0, "under 50 ms");
    const Measure diffLogged =
        Run({self, "--op", "diff-logged", d + "/old.txt", d + "/new.txt", d + "/launcher.log"}, "/dev/null", 5);
    Report("(a') the same, logging to a file", diffLogged, diffRef, "diff", 0, "-");

    // (b) .dz of 2,000 files
    const uint64_t dzBytes = mib * 200 / 256 * 1024 * 1024;
    for (int i = 0; i < 2000; ++i) {
        const fs::path folder = dir / "tree" / ("dir" + std::to_string(i % 20));
        fs::create_directories(folder);
        WriteSample(folder / ("f" + std::to_string(i)), dzBytes / 2000, i);
    }
    if (!WriteDzFile(dir / "tree", dir / "tree.dz", error))
        std::printf("cannot make the .dz: %s\n", error.c_str());
    fs::remove_all(dir / "tree");
    const Measure dzOurs = Run({self, "--op", "dz", d + "/tree.dz", d + "/out-ours"}, "", 3, d + "/out-ours");
    const Measure dzRef = Run({"unzip", "-o", "-q", d + "/tree.dz", "-d", d + "/out-ref"}, "", 3, d + "/out-ref");
    Report("(b) extract a .dz of 2,000 files", dzOurs, dzRef, "unzip", dzBytes / 1048576.0, "at least 1.0x");
    fs::remove_all(dir / "out-ours");
    fs::remove_all(dir / "out-ref");
    fs::remove(dir / "tree.dz");

    // (c) .fz
    WriteSample(dir / "data.bin", mib << 20, 7);
    if (!WriteFzFile(dir / "data.bin", dir / "data.fz", 6, error))
        std::printf("cannot make the .fz: %s\n", error.c_str());
    const Measure fzOurs = Run({self, "--op", "fz-file", d + "/data.fz", d + "/out.bin"});
    const Measure fzData = Run({self, "--op", "fz-data", d + "/data.fz", d + "/out.bin"});
    const char* python = "import sys, zlib\n"
                         "data = open(sys.argv[1], 'rb').read()\n"
                         "open(sys.argv[2], 'wb').write(zlib.decompress(data))\n";
    const Measure fzRef = Run({"python3", "-c", python, d + "/data.fz", d + "/out.bin"});
    Report("(c) expand a .fz (streaming, file to file)", fzOurs, fzRef, "python3 zlib", static_cast<double>(mib),
           "at least 0.9x");
    Report("(c') expand a .fz (whole file in memory)", fzData, fzRef, "python3 zlib", static_cast<double>(mib),
           "at least 0.9x");
    fs::remove(dir / "data.fz");

    // (d) LZMA .pz
    if (!PackSingleFile(dir / "data.bin", {PackMethod::Lzma, 1}, dir / "data.pz", error))
        std::printf("cannot make the .pz: %s\n", error.c_str());
    Run({"xz", "--format=lzma", "-1", "-k", "-c", d + "/data.bin"}, d + "/data.lzma", 1);
    const Measure pzOurs = Run({self, "--op", "pz", d + "/data.pz", d + "/out.bin"});
    const Measure pzRef = Run({"xz", "--format=lzma", "-dc", d + "/data.lzma"}, d + "/out.bin");
    Report("(d) apply a single-file LZMA .pz (with its MD5 check)", pzOurs, pzRef, "xz -dc", static_cast<double>(mib),
           "at least 0.9x");

    fs::remove_all(dir);
    return diffOurs.ok && diffLogged.ok && dzOurs.ok && fzOurs.ok && fzData.ok && pzOurs.ok ? 0 : 1;
}
