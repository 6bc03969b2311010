// From a program's start to its whole window on the X server, the launcher's main window beside its floor, in one
// run on one X server: each round starts
//  - bench_mainwindow_floor: a plain Xlib + cairo program that maps a window of the main window's size and draws
//    the same background image (the floor: no program shows a window of that size sooner);
//  - bench_mainwindow: the launcher's background window and main dialog with a 200-server list, ending at their
//    first frame on the X server (the web engine not started yet);
//  - bench_mainwindow --whole: the same, ending once the whole main window is on the X server, its introduction
//    view drawn by the real web engine library (started on its own thread after the first frame).
// Each time is the whole process's, from its start to its end, as a player waits from the click on the program.
// Prints the medians and the launcher's ratios to the floor.
// Usage: bench_mainwindow_start [rounds, default 9]. Uses DISPLAY, else an Xvfb of its own.
#include "core/files/ProgramFolder.h"
#include "core/text/TextConv.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/x11/Xvfb.h"
#include "ui/GdiPlusBmp.h"
#include "ui/LayoutFile.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"
#include "windows/SkinStartup.h"
#include "windows/WindowIds.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The milliseconds from the program's start to its end; negative when it failed.
double TimedRun(const std::vector<std::string>& args, const fs::path& output) {
    const auto start = std::chrono::steady_clock::now();
    const int status = testsupport::RunProgram(args, output);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return status == 0 ? ms : -1;
}

// The main window's background image, as the floor draws it, written to `png`.
bool WriteBackgroundImage(const fs::path& png) {
    std::array<WindowLayout, 14> layouts;
    InitSkinLayouts(layouts, L"");
    SetSkinLayouts(layouts);
    const WindowLayout* layout = LoadedSkinLayout(wnd::kSkinMain);
    const CUIProperty* background = layout ? layout->Find("ImgBackGround") : nullptr;
    CGdiPlusBmp image;
    const bool written = background && LoadSkinImage(&image, static_cast<uint32_t>(background->ImageID)) &&
                         image.m_pBitmap->SavePng(png);
    ClearSkinLayouts();
    return written;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::unique_ptr<testsupport::Xvfb> xvfb;
    if (!std::getenv("DISPLAY")) {
        xvfb = std::make_unique<testsupport::Xvfb>("1280x800x24");
        if (xvfb->Display().empty()) {
            std::fprintf(stderr, "bench_mainwindow_start: needs DISPLAY or Xvfb\n");
            return 2;
        }
        setenv("DISPLAY", xvfb->Display().c_str(), 1);
    }
    const fs::path folder = WideToUtf8(GetProgramFolder());
    const testsupport::TempDir dir;
    const fs::path image = dir / "background.png";
    if (!WriteBackgroundImage(image)) {
        std::fprintf(stderr, "bench_mainwindow_start: the background image did not load\n");
        return 1;
    }
    const std::string floor = (folder / "bench_mainwindow_floor").string();
    const std::string launcher = (folder / "bench_mainwindow").string();
    std::vector<double> floorTimes, firstFrameTimes, wholeTimes;
    // One warm-up of each (the libraries into the page cache), then the rounds, the three programs in turn.
    for (int round = -1; round < rounds; ++round) {
        const double floorMs = TimedRun({floor, image.string()}, dir / "floor.txt");
        const double firstMs = TimedRun({launcher}, dir / "first.txt");
        const double wholeMs = TimedRun({launcher, "--whole"}, dir / "whole.txt");
        if (floorMs < 0 || firstMs < 0 || wholeMs < 0) {
            std::fprintf(stderr,
                         "bench_mainwindow_start: a program failed (floor %.0f, first frame %.0f, whole %.0f)\n",
                         floorMs, firstMs, wholeMs);
            return 1;
        }
        if (round < 0)
            continue;
        floorTimes.push_back(floorMs);
        firstFrameTimes.push_back(firstMs);
        wholeTimes.push_back(wholeMs);
    }
    const double floorMedian = Median(floorTimes);
    std::printf("from the start to the window on the X server, median of %d rounds:\n", rounds);
    std::printf("  floor (plain Xlib + cairo, the background image):           %7.1f ms\n", floorMedian);
    std::printf("  launcher, first frame (skin, tree, 200 servers):            %7.1f ms  (%.2f x the floor)\n",
                Median(firstFrameTimes), Median(firstFrameTimes) / floorMedian);
    std::printf("  launcher, whole main window (web view drawn by the engine): %7.1f ms  (%.2f x the floor)\n",
                Median(wholeTimes), Median(wholeTimes) / floorMedian);
    return 0;
}
