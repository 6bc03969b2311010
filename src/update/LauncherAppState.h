#pragma once
// The few values of the application object that the update engine and the self-update hand-over read or set.
// The start-up fills them once, before the update starts; the real application object takes them over later.
#include "core/system/LockedValue.h"

#include <atomic>
#include <functional>
#include <string>

struct LauncherAppState {
    // Full path of the running launcher file, and its file name with extension.
    std::wstring launcherPath;
    std::wstring launcherFileName;
    // 1: do not look for a newer launcher (set by the resume switch, by the launch mode that skips the check,
    // and by the engine once the launcher download failed on every mirror).
    std::atomic<int> skipSelfUpdate{0};
    // 1: keep every downloaded file and the DownloadTemp folder.
    std::atomic<int> keepDownloadTemp{0};
    // The login command a command-line switch or an earlier run handed over; may be empty. Never logged.
    std::wstring loginCommand;
    // The "address:port" the player typed into the server address dialog, GB18030 and exactly as typed; empty
    // unless one was stored in this run. The dialog sets it on the UI thread while a game start may read it.
    LockedValue<std::string> serverAddress;
    // Automatic repairs of a missing game executable in this process (at most one; never reset).
    std::atomic<int> autoRepairCount{0};
    // Gives up the single-instance lock before another launcher copy starts; empty when none is held.
    std::function<void()> closeInstanceMutex;
    // Ends the process at once with the code (the hand-over); empty means _exit. Tests put a recorder here.
    std::function<void(int)> exitProcess;
};

// The one state of the process. Fields are filled by the start-up (or a test) before the engine runs.
LauncherAppState& GetLauncherAppState();

// The running launcher file: launcherPath, or the program file itself while the start-up has not set it.
std::wstring RunningLauncherPath();
