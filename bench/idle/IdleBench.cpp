// Starts 15 workers of a download engine with 15 slow transfers at once, lets the transfers end, stops the
// server and then leaves the engine idle. Prints the context switches and the CPU time of the whole process
// during the idle time, as getrusage counts them. An engine that waits on events only wakes for its own
// timers (the rule that retires idle workers after 3 seconds); one that polls wakes thousands of times.
//
// Usage: bench_idle [idle-seconds (default 5)]
#include "net/HttpDownloadMgr.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kWorkers = 15;
constexpr int kSlowAnswerMs = 1500;

struct Finished {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};
Finished g_finished;

int OnEvent(intptr_t, int kind, int, DownloadTaskRecord*, int64_t, const char*) {
    if (kind == 3) {
        std::lock_guard guard(g_finished.lock);
        ++g_finished.count;
        g_finished.changed.notify_all();
    }
    return 0;
}

struct Usage {
    long switches = 0;
    double cpuSeconds = 0;
};

Usage ProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) { return value.tv_sec + value.tv_usec / 1e6; };
    return {usage.ru_nvcsw + usage.ru_nivcsw, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// The "Threads:" line of /proc/self/status: the threads of this process now.
int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 5;
    testsupport::TempDir folder;
    auto engine = std::make_unique<HttpDownloadMgr>();
    HttpClientOptions options = engine->GetOptions();
    options.maxWorkers = kWorkers;
    engine->SetOptions(options);
    {
        testsupport::HttpTestServer server;
        server.AddSlowFile("/slow", "x", kSlowAnswerMs);
        for (int i = 0; i < kWorkers; ++i) {
            const std::wstring target = (folder.path() / ("file" + std::to_string(i))).wstring();
            engine->DownloadFileAsync(server.Url("/slow").c_str(), target.c_str(), &OnEvent, i);
        }
        std::unique_lock lock(g_finished.lock);
        g_finished.changed.wait(lock, [] { return g_finished.count == kWorkers; });
        std::printf("slow transfers running at once: %d of %d\n", server.MaxConcurrentSlow(), kWorkers);
    }

    const Usage before = ProcessUsage();
    const int threadsBefore = ThreadCount();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const Usage after = ProcessUsage();
    std::printf("idle %d s: %ld context switches, %.3f s CPU\n", idleSeconds, after.switches - before.switches,
                after.cpuSeconds - before.cpuSeconds);
    // Idle workers are retired after 3 seconds, so a long enough idle time ends with fewer threads.
    std::printf("threads: %d when idle began, %d at its end\n", threadsBefore, ThreadCount());
    engine.reset();
    return 0;
}
