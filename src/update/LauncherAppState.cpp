/*
 * Keeps one launcher state for the whole process in a function-local static, built on first use.
 */
#include "update/LauncherAppState.h"

#include "core/files/ModulePath.h"

LauncherAppState& GetLauncherAppState() {
    static LauncherAppState state;
    return state;
}

std::wstring RunningLauncherPath() {
    const std::wstring& path = GetLauncherAppState().launcherPath;
    return path.empty() ? GetModulePath() : path;
}
