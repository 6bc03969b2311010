// gamecheck: runs the launcher's game check without windows and prints the report as it comes.
//
//   gamecheck [--address-service=<url>] <server-list mirrors> [<server id>] [<web site>...]
//
// The mirrors are the ';'-separated server-list addresses the launcher's settings name; the server id is the one
// whose OEM resources are probed; the web sites replace the two public sites of the round-trip test. The
// program's folder is the current folder: the check works in its "DownloadTemp" subfolder. Exit status 0 when the
// verdict is "passed", 1 for any other verdict, 2 for wrong arguments. --address-service points the public-address
// lookup at another service (a local one in tests and the demo) instead of the built-in public ones.
#include "core/files/ProgramFolder.h"
#include "core/text/TextConv.h"
#include "diagnostics/ErrCheckMgr.h"
#include "net/DynUserInfoMgr.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Window.h"

#include <cstdio>
#include <filesystem>

namespace {

const char* VerdictName(int code) {
    switch (code) {
    case Passed:
        return "passed";
    case Exception:
        return "ended by an error";
    case NetworkUnstable:
        return "network unstable";
    case CompletedWithProblems:
        return "completed with problems";
    case Stopped:
        return "stopped";
    default:
        return "?";
    }
}

// Prints each report line; remembers the verdict and ends the message loop on it.
class PrintingWindow : public platform::WindowObject {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
        if (message != WM_DIAGNOSTICS_LINE)
            return 0;
        const auto line = platform::TakePayload<DiagnosticsLine>(wParam);
        if (!line)
            return 0;
        if (line->code == Progress) {
            std::printf("%s\n", WideToUtf8(line->text).c_str());
        } else {
            verdict = line->code;
            std::printf("== %s\n", VerdictName(verdict));
            PostQuitMessage(0);
        }
        std::fflush(stdout);
        return 0;
    }
    int verdict = Progress;
};

} // namespace

int main(int argc, char** argv) {
    const std::string serviceOption = "--address-service=";
    DynUserInfoMgr addressLookup;
    if (argc > 1 && std::string(argv[1]).rfind(serviceOption, 0) == 0) {
        for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i)
            addressLookup.SetServiceUrl(i, std::string(argv[1]).substr(serviceOption.size()));
        ++argv;
        --argc;
    }
    if (argc < 2) {
        std::fputs("usage: gamecheck [--address-service=<url>] <server-list mirrors> [<server id>] [<web site>...]\n",
                   stderr);
        return 2;
    }
    SetProgramFolder(Utf8ToWide(std::filesystem::current_path().string()));
    ErrCheckContext context = ErrCheckContext::FromRunningLauncher(argc > 2 ? argv[2] : "");
    context.appDir = GetProgramFolder();
    context.oemSvrlstUrl = argv[1];
    context.addressLookup = &addressLookup;
    if (argc > 3)
        context.webSites.assign(argv + 3, argv + argc);

    PrintingWindow window;
    CErrCheckMgr check(std::move(context));
    check.m_hNotifyWnd = window.CreateHandle();
    if (!check.StartCheck()) {
        std::fputs("gamecheck: the check could not start\n", stderr);
        return 1;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return window.verdict == Passed ? 0 : 1;
}
