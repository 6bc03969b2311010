// The launcher's main window on a real X server (DISPLAY), as the windowed run shows it: the skin loaded from
// the resources, the web engine library beside the program (the build links it here), the background window
// with the main dialog and a 200-server list in the tree. The process ends as soon as the X server has the first
// complete frame, so timing the whole process (farm-bench) gives the time from process start to the first frame;
// compare it with bench_mainwindow_floor, which maps a window of the same size with the same background image
// through plain Xlib and cairo. The main dialog loads the web engine only after its first frame: that turn
// (its message) is left in the queue.
// With --whole it goes on until the whole main window is on the X server: the engine started (on a thread of its
// own), the views made and the introduction view drawn by the engine. bench_mainwindow_start times both beside
// the floor.
// With --refill it then puts a 20,000-server list into the shown tree, several times, and prints the
// milliseconds the window's thread spends from the list message to the repainted window on the X server. The
// list is parsed before it is posted, as the update engine does where it loads a list; that parse is timed
// apart and printed on a line of its own.
// Usage: bench_mainwindow [--whole | --refill [rounds]]
#include "core/files/ResourceBytes.h"
#include "core/serverlist/ServerListData.h"
#include "core/settings/TextTable.h"
#include "platform/gui/present/DefaultPresenter.h"
#include "platform/gui/present/X11Presenter.h"
#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Dialog.h"
#include "platform/msg/Payload.h"
#include "support/ServerListFixture.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/MainBgWnd.h"
#include "windows/SkinStartup.h"
#include "windows/WindowIds.h"
#include "windows/WindowTemplates.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of this thread: on a shared machine the wall clock also counts the time other programs
// had the processor.
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Dispatches every queued message but the main dialog's turn to load the web engine, which comes after the first
// frame.
void PumpWithoutTheEngineTurn() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, wnd::kMsgWebViews - 1, PM_REMOVE) ||
           PeekMessageW(&msg, nullptr, wnd::kMsgWebViews + 1, UINT_MAX, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Runs the windows' thread until the main dialog's frame on the screen holds its introduction view drawn by the
// engine: the view's place is a hole of the dialog (its key colour) until then. False when the view lies outside
// the dialog.
bool ShowWholeMainWindow(COrvanceDlg& main) {
    RECT dialog{}, view{};
    main.GetWindowRect(&dialog);
    main.m_WebIntro.GetWindowRect(&view);
    const int x = view.left - dialog.left + 4, y = view.top - dialog.top + 4;
    if (view.IsEmpty() || x >= dialog.Width() || y >= dialog.Height())
        return false;
    gui::RunLoopUntil([&] {
        const gui::Bitmap* frame = main.LastFrame();
        return frame && !main.PresentPending() && (frame->Pixel(x, y) >> 24) == 0xFF;
    });
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string GroupedList(int servers) {
    // Twenty groups; the generated list puts server i into group i % 20 + 1.
    return testsupport::GeneratedServerList(servers).Text();
}

} // namespace

int main(int argc, char** argv) {
    const bool refill = argc > 1 && std::string(argv[1]) == "--refill";
    const bool whole = argc > 1 && std::string(argv[1]) == "--whole";
    const int rounds = refill && argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string list200 = GroupedList(200);
    const std::string list20000 = refill ? GroupedList(20000) : std::string();

    const auto presenter = std::dynamic_pointer_cast<gui::X11Presenter>(gui::InstallDefaultPresenter());
    if (!presenter) {
        std::fprintf(stderr, "bench_mainwindow: needs DISPLAY (an X server)\n");
        return 2;
    }
    std::array<WindowLayout, 14> layouts;
    InitSkinLayouts(layouts, L"");
    SetSkinLayouts(layouts);
    LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
    RegisterLauncherWindowTemplates();
    {
        CMainBgWnd background;
        background.m_MainDlg.runUpdateStart = [] {};
        background.Create(wnd::kTemplateBgWnd);
        background.ShowWindow(SW_SHOW);
        platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList, ParseWholeServerList(list200), 1);
        if (!whole)
            PumpWithoutTheEngineTurn();
        else if (!ShowWholeMainWindow(background.m_MainDlg))
            return 1;
        presenter->Sync();

        if (refill) {
            std::vector<double> times, cpuTimes, parseTimes, parseCpuTimes;
            for (int round = 0; round < rounds; ++round) {
                const auto parseStart = Clock::now();
                const double parseCpuStart = ThreadCpuMilliseconds();
                auto parsed = ParseWholeServerList(list20000);
                parseTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - parseStart).count());
                parseCpuTimes.push_back(ThreadCpuMilliseconds() - parseCpuStart);
                if (!parsed->complete || parsed->data->m_ServerLists[0].size() != 20000) {
                    std::fprintf(stderr, "bench_mainwindow: the 20000-server list did not parse whole\n");
                    return 1;
                }

                const auto start = Clock::now();
                const double cpuStart = ThreadCpuMilliseconds();
                platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList, std::move(parsed), 1);
                PumpWithoutTheEngineTurn();
                presenter->Sync();
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                cpuTimes.push_back(ThreadCpuMilliseconds() - cpuStart);
            }
            std::printf("parsing the 20000-server list where the engine loads it, before the message (the update-start "
                        "thread for the built-in list, the stage handler for a downloaded one): median %.1f ms "
                        "(thread CPU %.1f ms)\n",
                        Median(parseTimes), Median(parseCpuTimes));
            std::printf("tree refill, 20000 servers, on the window's thread from the list message to the frame on "
                        "the X server (the previous list freed, tree rebuilt, expanded, preselected, painted and "
                        "handed to X; parsing not included): median %.1f ms (min %.1f, max %.1f, %d rounds); this "
                        "thread's CPU: median %.1f ms (goal under 50 ms)\n",
                        Median(times), *std::min_element(times.begin(), times.end()),
                        *std::max_element(times.begin(), times.end()), rounds, Median(cpuTimes));
        }
        background.DestroyWindow();
    }
    gui::SetDesktop(nullptr);
    gui::SetPresenter(nullptr);
    ClearSkinLayouts();
    return 0;
}
