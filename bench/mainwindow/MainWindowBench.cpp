// The launcher's main window on a real X server (DISPLAY), as the windowed run shows it: the skin loaded from
// the resources, the background window with the main dialog and a 200-server list in the tree. The process ends
// as soon as the X server has the first complete frame, so timing the whole process (farm-bench) gives the time
// from process start to the first frame; compare it with bench_mainwindow_floor, which maps a window of the
// same size with the same background image through plain Xlib and cairo.
// With --refill it then puts a 20,000-server list into the shown tree, several times, and prints the
// milliseconds from the list message to the repainted window on the X server.
// Usage: bench_mainwindow [--refill [rounds]]
#include "core/files/ResourceBytes.h"
#include "core/serverlist/ServerList.h"
#include "core/settings/TextTable.h"
#include "platform/gui/present/DefaultPresenter.h"
#include "platform/gui/present/X11Presenter.h"
#include "platform/gui/window/Desktop.h"
#include "platform/msg/Payload.h"
#include "support/ServerListFixture.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/MainBgWnd.h"
#include "windows/SkinStartup.h"
#include "windows/WindowIds.h"
#include "windows/WindowTemplates.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <chrono>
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
        platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList, std::make_unique<std::string>(list200),
                                  1);
        gui::PumpPending();
        presenter->Sync();

        if (refill) {
            std::vector<double> times, cpuTimes;
            for (int round = 0; round < rounds; ++round) {
                const auto start = Clock::now();
                const double cpuStart = ThreadCpuMilliseconds();
                platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList,
                                          std::make_unique<std::string>(list20000), 1);
                gui::PumpPending();
                presenter->Sync();
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                cpuTimes.push_back(ThreadCpuMilliseconds() - cpuStart);
            }
            // The parse alone, as the dialog does it for each list message.
            const auto parseStart = Clock::now();
            const double parseCpuStart = ThreadCpuMilliseconds();
            {
                ServerListData parsed;
                TiXmlDocument document;
                ParseServerListText(document, list20000);
                ParseServerListXml(&document, parsed.config, parsed.root, parsed.groups, parsed.listTexts[0],
                                   parsed.listTexts[1], parsed.servers[0], parsed.servers[1], parsed.summary);
            }
            const double parse = std::chrono::duration<double, std::milli>(Clock::now() - parseStart).count();
            const double parseCpu = ThreadCpuMilliseconds() - parseCpuStart;
            std::printf("of which parsing the 20000-server list: %.1f ms (thread CPU %.1f ms)\n", parse, parseCpu);
            std::printf("tree refill, 20000 servers, list message to the frame on the X server: median %.1f ms "
                        "(min %.1f, max %.1f, %d rounds; parsing the list included); this thread's CPU: median "
                        "%.1f ms (goal under 50 ms)\n",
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
