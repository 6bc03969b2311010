// The real web engine in the launcher's window layer, beside plain references of the same run:
//  1. first frame: from creating a view and loading a local page until the page's colour is in the view's
//     window (goal under 150 ms): the first view (it starts the web process), views made back to back (each
//     as soon as the last one drew) and views made after a pause, as the launcher's windows open on a
//     player's action; with the processor time each view took in this process, the web process and the X
//     server;
//  2. frame copy: painting the view's last 900x600 frame into a window's pixels (goal under 1 ms), against a
//     plain memcpy of the same bytes;
//  3. memory: resident memory of this process and its web engine processes with three views showing pages
//     (goal under 450 MB, with one shared web process).
// Usage: bench_webview [rounds, default 9]. Needs Xvfb and the library (built with WebKitGTK).
#include "support/ProcessLookup.h"
#include "webengine/RealEngineFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <vector>

using testsupport::ChildProcesses;
using testsupport::PumpUntil;
using testsupport::WebViewHost;

namespace {

constexpr char kPage[] = "<html><body style='margin:0;background:#c03030'><h1>启动器</h1></body></html>";
const RECT kView{20, 30, 20 + 900, 30 + 600};

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Looks at one pixel of the view's window. Only that pixel is painted: the wait polls every millisecond, and
// painting the whole 900x600 view each time would take the processor from the web engine being timed.
bool ShowsPageColour(WebViewHost& host) {
    const auto children = host.web.GetChildren();
    if (children.empty())
        return false;
    gui::Bitmap probe(1, 1);
    children.front()->PaintInto(probe, POINT{-450, -500}, RECT{0, 0, 1, 1});
    const gui::Argb pixel = probe.Pixel(0, 0);
    return ((pixel >> 16) & 0xFF) > 0xA0 && ((pixel >> 8) & 0xFF) < 0x60;
}

// Creates a host and its view, loads the page and returns the milliseconds until it is painted.
double FirstFrame(std::unique_ptr<WebViewHost>& host) {
    const auto start = std::chrono::steady_clock::now();
    host = std::make_unique<WebViewHost>(kView);
    host->web.LoadHTML(kPage, CGdipMiniWeb::kPageUrl);
    if (!PumpUntil([&] { return ShowsPageColour(*host); }, std::chrono::seconds(20)))
        return -1;
    return Milliseconds(start);
}

// Processor time (user and system) of a process so far, in milliseconds.
double CpuMs(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    // After the name: state, then ten fields, then utime and stime.
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string skipped;
    for (int i = 0; i < 11; ++i)
        fields >> skipped;
    long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct CpuTimes {
    double launcher = 0, web = 0, xserver = 0;
};

CpuTimes CpuNow() {
    CpuTimes times{CpuMs(getpid())};
    for (pid_t pid : ChildProcesses("WebKitWebProces"))
        times.web += CpuMs(pid);
    for (pid_t pid : ChildProcesses("Xvfb"))
        times.xserver += CpuMs(pid);
    return times;
}

// Times `rounds` new views, each made after `pause` (none: as soon as the last one drew); prints the median
// and the processor time per view.
void TimeNewViews(const char* what, int rounds, std::chrono::milliseconds pause) {
    std::vector<double> times;
    CpuTimes spent;
    for (int i = 0; i < rounds; ++i) {
        PumpUntil([] { return false; }, pause);
        const CpuTimes before = CpuNow();
        std::unique_ptr<WebViewHost> host;
        times.push_back(FirstFrame(host));
        const CpuTimes after = CpuNow();
        spent.launcher += after.launcher - before.launcher;
        spent.web += after.web - before.web;
        spent.xserver += after.xserver - before.xserver;
    }
    std::printf("  %-28s median %6.1f ms (min %.1f, max %.1f) (goal < 150 ms); processor time per view: "
                "launcher %.0f ms, web process %.0f ms, X server %.0f ms\n",
                what, Median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), spent.launcher / rounds, spent.web / rounds,
                spent.xserver / rounds);
}

long ResidentKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    auto& world = testsupport::TheRealEngineWorld();
    if (!world.skipReason.empty()) {
        std::printf("bench_webview: not run: %s\n", world.skipReason.c_str());
        return 0;
    }

    // 1. First frame. The very first view also starts the web process; later ones share it (a view of the
    // launcher's windows is made while another one lives, as the main window's introduction page does).
    std::unique_ptr<WebViewHost> keeper;
    const double cold = FirstFrame(keeper);
    std::printf("first frame of a local page, 900x600:\n  first view (starts the web process) %.1f ms\n", cold);
    TimeNewViews("later views, back to back:", rounds, std::chrono::milliseconds(0));
    TimeNewViews("later views, after 1.5 s:", rounds, std::chrono::milliseconds(1500));

    // 2. Frame copy into the window's pixels.
    auto children = keeper->web.GetChildren();
    if (children.empty()) {
        std::printf("bench_webview: the view has no window\n");
        return 1;
    }
    CWnd* viewWindow = children.front();
    gui::Bitmap target(900, 600);
    const RECT clip{0, 0, 900, 600};
    std::vector<double> copies;
    for (int i = 0; i < 200; ++i) {
        const auto start = std::chrono::steady_clock::now();
        viewWindow->PaintInto(target, POINT{0, 0}, clip);
        copies.push_back(Milliseconds(start));
    }
    gui::Bitmap source(900, 600);
    std::vector<double> plain;
    for (int i = 0; i < 200; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(target.Row(0), source.Row(0), static_cast<size_t>(source.Stride()) * 600);
        plain.push_back(Milliseconds(start));
    }
    std::printf("copy of a 900x600 frame into the window: median %.3f ms (goal < 1 ms); memcpy of the same bytes "
                "%.3f ms\n",
                Median(copies), Median(plain));

    // 3. Memory with three views.
    std::unique_ptr<WebViewHost> second, third;
    FirstFrame(second);
    FirstFrame(third);
    PumpUntil([] { return false; }, std::chrono::seconds(2)); // let the pages settle
    long total = ResidentKb(getpid());
    const std::vector<pid_t> web = ChildProcesses("WebKitWebProces");
    const std::vector<pid_t> others = ChildProcesses("WebKitNetworkPr");
    for (int pid : web)
        total += ResidentKb(pid);
    for (int pid : others)
        total += ResidentKb(pid);
    std::printf("resident memory with three views:        %.0f MB in all (this process %.0f MB, %zu web "
                "process(es), %zu network process(es)) (goal < 450 MB, one web process)\n",
                total / 1024.0, ResidentKb(getpid()) / 1024.0, web.size(), others.size());
    return 0;
}
