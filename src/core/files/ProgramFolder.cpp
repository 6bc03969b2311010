#include "core/files/ProgramFolder.h"

#include "core/files/ModulePath.h"

#include <mutex>

namespace {

std::mutex g_folderLock;
std::wstring g_folder;

} // namespace

std::wstring GetProgramFolder() {
    std::lock_guard lock(g_folderLock);
    return g_folder.empty() ? GetModuleDir() : g_folder;
}

void SetProgramFolder(const std::wstring& folder) {
    std::lock_guard lock(g_folderLock);
    g_folder = folder;
    while (g_folder.size() > 1 && (g_folder.back() == L'/' || g_folder.back() == L'\\'))
        g_folder.pop_back();
}
