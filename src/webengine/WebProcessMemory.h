#pragma once
// The bound on a web process's memory: a quarter of the machine's memory, at most 2 GB (the environment
// variable LAUNCHER_WEB_MEMORY_LIMIT_MB, in megabytes, sets another). Without it a page that fills arrays takes
// the machine's memory until the kernel ends some process, perhaps the game. WebKit's own memory pressure
// handler, given the bound, frees memory as a web process nears it and ends the process that stays past it; but
// it measures on the process's main thread, which a page's script that never yields keeps busy. A watch from
// outside ends such a process a quarter past the bound, which leaves WebKit's handler, gentler, the first turn.
// Engine thread only.
#include <functional>
#include <string>

typedef struct _WebKitMemoryPressureSettings WebKitMemoryPressureSettings;

namespace webengine {

// In megabytes.
unsigned WebProcessMemoryBoundMb();
// WebKit's settings for the bound; the caller frees them.
WebKitMemoryPressureSettings* NewMemoryPressureSettings();
// Starts the watch on the web processes, once. `ended` hears why the watch ended a process, before WebKit
// reports the process's end to its views.
void WatchWebProcessMemory(std::function<void(const std::wstring& why)> ended);

} // namespace webengine
