// Downloads from one loopback server with the engine and with the curl command line, in the same run:
// (a) one large file, (b) many small files (the engine's worker pool against one sequential curl process).
// Prints the times, the throughput ratios and the peak memory of this process.
//
// Usage: bench_download [large-file-bytes (default 1 GiB)] [small-file-count (default 2000)]
#include "net/CurlGlobal.h"
#include "net/HttpDownloadMgr.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/TempDir.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// Times the engine first and curl second on the same files, one part after the other. Each clock
// is read before the files are checked against the server's pattern, so checking costs neither
// side time. In part (b) main queues every download and then sleeps on a shared Completion, which
// OnEvent fills as downloads end. The exit status is 0 only when all four transfers delivered
// intact files, whatever the ratios are.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kSmallSize = 64 * 1024;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// ru_maxrss is a high-water mark in KiB on Linux: it never falls, so a later reading can only show
// growth beyond the earlier ones.
long PeakRssKiB(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// Runs curl with the arguments and returns its exit status.
int RunCurl(const std::vector<std::string>& arguments) {
    // The pointers borrow the strings of `arguments`, which outlive the spawn. posix_spawnp takes
    // non-const pointers but does not write through them, hence the casts.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("curl"));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    pid_t child = 0;
    // Searches PATH for curl and returns an error number instead of setting errno; any nonzero
    // value means no child to wait for.
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and gives -1, so callers need only compare with
    // 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Shared by main and the engine's callbacks. `lock` guards both counters, and `finished` includes
// the failed downloads, so the wait also ends when some fail.
struct Completion {
    std::mutex lock;
    std::condition_variable done;
    int finished = 0;
    int failed = 0;
};

int OnEvent(intptr_t user, int kind, int code, DownloadTaskRecord*, int64_t, const char*) {
    if (kind != 3)
        return 0;
    // `user` carries the address that main passed with each download, so the Completion must
    // outlive the last event.
    auto* completion = reinterpret_cast<Completion*>(user);
    std::lock_guard guard(completion->lock);
    ++completion->finished;
    completion->failed += code != 0 ? 1 : 0;
    completion->done.notify_all();
    return 0;
}

// Files are named by their index, 0 to count - 1. Stops at the first bad one; a count of 0 gives
// true.
bool SmallFilesIntact(const std::filesystem::path& folder, int count) {
    for (int i = 0; i < count; ++i)
        if (!testsupport::FileHasPattern((folder / std::to_string(i)).string(), kSmallSize))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int64_t largeSize = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : (int64_t{1} << 30);
    const int smallCount = argc > 2 ? std::atoi(argv[2]) : 2000;

    net::CurlGlobal& global = net::CurlGlobal::Instance();
    global.Init();
    // Points the DoH resolver at a loopback port, so the benchmark sends no such query to an
    // outside service.
    global.SetDohResolverUrl("https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/dns-query");
    HttpDownloadMgr& engine = GetHttpDownloadMgr();

    testsupport::HttpTestServer server;
    server.AddGeneratedFile("/large.bin", largeSize);
    // One pattern serves every index, so the small files need no entry each.
    server.AddGeneratedFile(R"(/small/\d+)", kSmallSize);
    testsupport::TempDir dir;
    const auto large = dir / "large.bin";
    // Read once the server is set up, so the start figure already includes it.
    const long rssStart = PeakRssKiB(RUSAGE_SELF);

    // (a) one large file
    auto start = Clock::now();
    const int engineLargeResult = engine.DownloadFile(server.Url("/large.bin").c_str(), large.wstring().c_str());
    const double engineLarge = Seconds(start);
    const bool engineLargeOk = engineLargeResult == 0 && testsupport::FileHasPattern(large.string(), largeSize);
    // Removed so that curl also starts without an existing target file.
    std::filesystem::remove(large);
    const long rssAfterLarge = PeakRssKiB(RUSAGE_SELF);

    start = Clock::now();
    // Without -f curl exits with 0 on an HTTP error answer too, so the pattern check below is
    // needed beside the status.
    const int curlLargeResult = RunCurl({"-s", "-o", large.string(), server.Url("/large.bin")});
    const double curlLarge = Seconds(start);
    const bool curlLargeOk = curlLargeResult == 0 && testsupport::FileHasPattern(large.string(), largeSize);
    std::filesystem::remove(large);

    // (b) many small files
    const auto engineFolder = dir / "engine";
    const auto curlFolder = dir / "curl";
    std::filesystem::create_directories(engineFolder);
    std::filesystem::create_directories(curlFolder);
    Completion completion;
    start = Clock::now();
    // Only queues the downloads; the time runs from before the first call until the last
    // completion is seen.
    for (int i = 0; i < smallCount; ++i) {
        const std::string url = server.Url("/small/" + std::to_string(i));
        engine.DownloadFileAsync(url.c_str(), (engineFolder / std::to_string(i)).wstring().c_str(), OnEvent,
                                 reinterpret_cast<intptr_t>(&completion));
    }
    {
        std::unique_lock guard(completion.lock);
        // The predicate is tested under the lock before sleeping, so downloads that ended before
        // this point are not missed.
        completion.done.wait(guard, [&] { return completion.finished >= smallCount; });
    }
    const double engineSmall = Seconds(start);
    const bool engineSmallOk = completion.failed == 0 && SmallFilesIntact(engineFolder, smallCount);

    const auto config = dir / "curl.cfg";
    {
        // The inner scope closes the stream, so the whole config is on file before curl opens it.
        std::ofstream out(config);
        for (int i = 0; i < smallCount; ++i)
            out << "url = \"" << server.Url("/small/" + std::to_string(i)) << "\"\noutput = \""
                << (curlFolder / std::to_string(i)).string() << "\"\n";
    }
    start = Clock::now();
    const int curlSmallResult = RunCurl({"-s", "-K", config.string()});
    const double curlSmall = Seconds(start);
    const bool curlSmallOk = curlSmallResult == 0 && SmallFilesIntact(curlFolder, smallCount);
    const long rssEnd = PeakRssKiB(RUSAGE_SELF);

    const double mib = static_cast<double>(largeSize) / (1024.0 * 1024.0);
    std::printf("(a) one file of %.0f MiB\n", mib);
    std::printf("    engine %8.3f s  %8.1f MiB/s  %s\n", engineLarge, mib / engineLarge,
                engineLargeOk ? "ok" : "FAILED");
    std::printf("    curl   %8.3f s  %8.1f MiB/s  %s\n", curlLarge, mib / curlLarge, curlLargeOk ? "ok" : "FAILED");
    // Both moved the same bytes, so the throughput ratio is the inverse ratio of the times: curl
    // 2.0 s and engine 1.6 s give 1.25.
    std::printf("    throughput ratio engine/curl: %.2f (goal >= 0.9)\n", curlLarge / engineLarge);
    std::printf("(b) %d files of 64 KiB\n", smallCount);
    std::printf("    engine %8.3f s  %8.1f files/s  %s\n", engineSmall, smallCount / engineSmall,
                engineSmallOk ? "ok" : "FAILED");
    std::printf("    curl   %8.3f s  %8.1f files/s  %s (one process, sequential)\n", curlSmall, smallCount / curlSmall,
                curlSmallOk ? "ok" : "FAILED");
    std::printf("    speed-up engine/curl: %.2f (goal > 1)\n", curlSmall / engineSmall);
    std::printf("peak RSS of this process (engine and server): start %ld KiB, after (a) %ld KiB, end %ld KiB\n",
                rssStart, rssAfterLarge, rssEnd);
    // For children the figure is that of the largest one waited for, not a sum over both curl
    // runs.
    std::printf("peak RSS of curl: %ld KiB\n", PeakRssKiB(RUSAGE_CHILDREN));
    global.Cleanup();
    // _Exit does not promise to flush stdio buffers, so without this the report could be lost when
    // stdout is a pipe or file.
    std::fflush(stdout);
    // The process-wide engine is never destroyed; its threads end with the process.
    std::_Exit(engineLargeOk && curlLargeOk && engineSmallOk && curlSmallOk ? 0 : 1);
}
