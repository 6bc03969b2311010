/*
 * Keeps an optional override of the program folder in one LockedValue. Reading falls back to
 * GetModuleDir while it is empty, so setting an empty folder restores that default.
 */
#include "core/files/ProgramFolder.h"

#include "core/files/ModulePath.h"

#include "core/system/LockedValue.h"

namespace {

LockedValue<std::wstring> g_folder;

} // namespace

std::wstring GetProgramFolder() {
    std::wstring folder = g_folder.Get();
    return folder.empty() ? GetModuleDir() : folder;
}

void SetProgramFolder(const std::wstring& folder) {
    std::wstring trimmed = folder;
    while (trimmed.size() > 1 && (trimmed.back() == L'/' || trimmed.back() == L'\\'))
        trimmed.pop_back();
    g_folder.Set(std::move(trimmed));
}
