#include "webengine/WebProcessMemory.h"

#include "core/text/Logger.h"
#include "webengine/WebProcesses.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace webengine {
namespace {

constexpr unsigned kMostMb = 2048;
// Measured once a second while the processes are far below the bound, more often as one comes nearer: after the
// time a page growing 2 MB a millisecond (twice the fastest seen) would take to cover half the way left.
constexpr guint kLongestPollMs = 1000;
constexpr guint kShortestPollMs = 50;
constexpr size_t kMbPerMsAtMost = 2;

unsigned BoundFromEnvironment() {
    const char* text = std::getenv("LAUNCHER_WEB_MEMORY_LIMIT_MB");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > 1u << 20) {
        LogLine(L"web engine: LAUNCHER_WEB_MEMORY_LIMIT_MB is not a number of megabytes; the usual bound holds");
        return 0;
    }
    return static_cast<unsigned>(value);
}

unsigned QuarterOfTheMachineMb() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kMostMb;
    const unsigned long long quarter = static_cast<unsigned long long>(pages) * pageSize / 4 >> 20;
    return static_cast<unsigned>(std::min<unsigned long long>(quarter, kMostMb));
}

// The measure the watch ends a process at: a quarter past the bound.
size_t WatchBoundMb() {
    return WebProcessMemoryBoundMb() + WebProcessMemoryBoundMb() / 4;
}

struct Watch {
    std::function<void(const std::wstring&)> ended;
    bool started = false;
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

gboolean Measure(gpointer) {
    const size_t bound = WatchBoundMb();
    size_t largest = 0;
    for (pid_t pid : WebProcesses()) {
        const size_t resident = ResidentMb(pid);
        if (resident > bound) {
            kill(pid, SIGKILL); // WebKit reports the end to the process's views
            TheWatch().ended(L"used " + std::to_wstring(resident) + L" MB, past the bound of " +
                             std::to_wstring(WebProcessMemoryBoundMb()) + L" MB");
            continue;
        }
        largest = std::max(largest, resident);
    }
    const size_t wayLeftMb = bound - largest;
    const guint next =
        static_cast<guint>(std::clamp<size_t>(wayLeftMb / 2 / kMbPerMsAtMost, kShortestPollMs, kLongestPollMs));
    g_timeout_add(next, Measure, nullptr);
    return G_SOURCE_REMOVE;
}

} // namespace

unsigned WebProcessMemoryBoundMb() {
    static const unsigned bound = [] {
        const unsigned set = BoundFromEnvironment();
        return set ? set : QuarterOfTheMachineMb();
    }();
    return bound;
}

WebKitMemoryPressureSettings* NewMemoryPressureSettings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, WebProcessMemoryBoundMb());
    // Ended once past the bound, after the handler tried to free memory; measured every second (WebKit's own
    // pace, every 30 s, lets a page take gigabytes first).
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(settings, 1.0);
    return settings;
}

void WatchWebProcessMemory(std::function<void(const std::wstring& why)> ended) {
    Watch& watch = TheWatch();
    if (watch.started)
        return;
    watch.started = true;
    watch.ended = std::move(ended);
    if (access("/proc/thread-self/children", R_OK) != 0)
        LogLine(L"web engine: this system lists no process's children (/proc/<pid>/task/<tid>/children): the web "
                L"processes' memory is left to WebKit's own bound, and they end with the launcher only as WebKit "
                L"ends them");
    g_timeout_add(kLongestPollMs, Measure, nullptr);
}

} // namespace webengine
