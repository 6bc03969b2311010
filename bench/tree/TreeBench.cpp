// The skinned server tree at a size no real list reaches: 20,000 servers in 200 groups, in the main window's
// tree size (258 x 354). Measured in one run:
//  1. building the tree (inserting groups and servers with their item data), and its first paint, which also
//     loads the fonts of the process (reported on its own, not among the repaints);
//  2. expanding every group;
//  3. scrolling from the top to the bottom with the mouse wheel, one notch at a time, repainting the whole tree
//     after each notch (milliseconds per repaint: mean, 99th percentile and worst, as wall clock, as this
//     thread's processor time and as the difference, the time the thread waited while other programs ran);
//  4. the plain canvas fill of the same area, as many times, for comparison.
// Usage: bench_tree [notches, default: all the way down]. Prints the numbers.
#include "platform/gui/present/HeadlessDriver.h"
#include "ui/GdipTreeCtrl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 200;
constexpr int kServersPerGroup = 100;
constexpr int kWidth = 258;
constexpr int kHeight = 354;

using Clock = std::chrono::steady_clock;

// The processor time of this thread: on a shared machine a wall-clock spike of a few milliseconds is often
// the scheduler handing the processor to another program, which this does not count.
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Spread {
    double mean = 0;
    double p99 = 0;
    double worst = 0;
};

Spread SpreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty())
        return spread;
    for (double v : values)
        spread.mean += v;
    spread.mean /= static_cast<double>(values.size());
    std::sort(values.begin(), values.end());
    spread.p99 = values[values.size() * 99 / 100];
    spread.worst = values.back();
    return spread;
}

double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Host : public CWnd {
public:
    Host() { CreateEx(0, L"bench", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, kWidth + 20, kHeight + 20), nullptr, 0); }
    ~Host() override { DestroyWindow(); }
};

} // namespace

int main(int argc, char** argv) {
    gui::HeadlessDriver driver;
    Host host;
    CGdipTreeCtrl tree;
    tree.Create(L"SysTreeView32", L"",
                WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                MakeRect(10, 10, kWidth, kHeight), &host, 1);
    tree.SetColor(CGdipTreeCtrl::kGroupText, 0x00FF00);
    tree.SetColor(CGdipTreeCtrl::kLeafText, 0x00FF00);
    tree.SetColor(CGdipTreeCtrl::kSelectedText, 0xFFFFD8);
    tree.SetColor(CGdipTreeCtrl::kSelectionBar, 0x6B2408);
    tree.SetColor(CGdipTreeCtrl::kLines, 0xB5D3DE);
    static COLORREF pairs[kGroups][2];

    auto start = Clock::now();
    std::vector<HTREEITEM> groups;
    for (int g = 0; g < kGroups; ++g) {
        pairs[g][0] = 0x00FF00 + static_cast<COLORREF>(g);
        pairs[g][1] = 0x0000FF;
        const HTREEITEM group = tree.InsertItem(L"区组 " + std::to_wstring(g + 1));
        tree.SetItemData(group, reinterpret_cast<DWORD_PTR>(pairs[g]));
        groups.push_back(group);
        for (int s = 0; s < kServersPerGroup; ++s) {
            const HTREEITEM server = tree.InsertItem(L"服务器 " + std::to_wstring(g * kServersPerGroup + s), group);
            tree.SetItemData(server, s % 7 == 0 ? 1 : 0);
        }
    }
    const double buildMs = Milliseconds(start);

    gui::Bitmap frame(kWidth, kHeight);
    CDC dc;
    dc.AttachTarget(&frame, {0, 0}, std::nullopt);
    start = Clock::now();
    tree.PaintTree(dc);
    const double firstPaintMs = Milliseconds(start);

    start = Clock::now();
    for (HTREEITEM group : groups)
        tree.Expand(group, TVE_EXPAND);
    const double expandMs = Milliseconds(start);

    const int rows = kGroups * (kServersPerGroup + 1);
    const int allNotches = rows / 3 + 1;
    const int notches = argc > 1 ? std::max(1, std::atoi(argv[1])) : allNotches;
    std::vector<double> wall, cpu, waited;
    double wheelTotal = 0;
    for (int i = 0; i < notches; ++i) {
        start = Clock::now();
        tree.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
        wheelTotal += Milliseconds(start);
        start = Clock::now();
        const double cpuStart = ThreadCpuMilliseconds();
        tree.PaintTree(dc);
        const double ms = Milliseconds(start);
        const double cpuMs = ThreadCpuMilliseconds() - cpuStart;
        wall.push_back(ms);
        cpu.push_back(cpuMs);
        waited.push_back(std::max(0.0, ms - cpuMs));
    }

    gui::Canvas canvas(frame);
    start = Clock::now();
    for (int i = 0; i < notches; ++i)
        canvas.FillReplace(MakeRect(0, 0, kWidth, kHeight), 0xFF010101u + static_cast<uint32_t>(i & 1));
    const double fillMs = Milliseconds(start) / notches;

    std::printf("tree of %d servers in %d groups, %d x %d pixels\n", kGroups * kServersPerGroup, kGroups, kWidth,
                kHeight);
    std::printf("build:                 %8.1f ms\n", buildMs);
    std::printf("first paint (fonts):   %8.1f ms\n", firstPaintMs);
    std::printf("expand all:            %8.1f ms\n", expandMs);
    std::printf("wheel notches:         %8d (scroll row at the end: %d of %d)\n", notches, tree.GetScrollRow(), rows);
    std::printf("wheel handling:        %8.3f ms per notch\n", wheelTotal / notches);
    const Spread wallSpread = SpreadOf(wall), cpuSpread = SpreadOf(cpu), waitSpread = SpreadOf(waited);
    std::printf("repaint, wall clock:   %8.3f ms mean, %.3f ms at the 99th percentile, %.3f ms worst\n",
                wallSpread.mean, wallSpread.p99, wallSpread.worst);
    std::printf("repaint, thread CPU:   %8.3f ms mean, %.3f ms at the 99th percentile, %.3f ms worst "
                "(goal: worst under 8 ms, mean under 3 ms)\n",
                cpuSpread.mean, cpuSpread.p99, cpuSpread.worst);
    const size_t worstCpuAt = static_cast<size_t>(std::max_element(cpu.begin(), cpu.end()) - cpu.begin());
    std::printf("repaint, CPU worst at: notch %zu of %d\n", worstCpuAt + 1, notches);
    std::printf("repaint, waiting:      %8.3f ms mean, %.3f ms worst (wall clock less CPU: other programs ran)\n",
                waitSpread.mean, waitSpread.worst);
    std::printf("plain canvas fill:     %8.3f ms per fill of the same area\n", fillMs);
    return 0;
}
