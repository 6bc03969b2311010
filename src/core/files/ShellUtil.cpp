/*
 * Carries out desktop tasks through the platform layer: finding special folders, reading and
 * writing shortcuts, opening a folder, describing errors and counting processes. ReadShortCut and
 * CreateShortCut pass the link path through ShortcutFilePath, so callers can go on using ".lnk"
 * names while the file on disk is a ".desktop" entry. Text is wide on the caller's side and
 * converted to UTF-8 for the platform calls. No state is kept between calls.
 */
#include "core/files/ShellUtil.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/os/DesktopEntry.h"
#include "platform/os/FoldCase.h"
#include "platform/os/Folders.h"
#include "platform/os/ProcessList.h"
#include "platform/os/Spawn.h"

#include <cstring>
#include <dirent.h>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <sys/stat.h>

namespace {

// Only the end of `text` is folded, so `suffix` must be passed in already folded form. The size
// test keeps the subtraction from wrapping.
bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
    return text.size() >= suffix.size() && platform::FoldCase(text.substr(text.size() - suffix.size())) == suffix;
}

} // namespace

// Several ids share one folder. An id not listed gives an empty string, which EnumDeskTopLnkPath
// takes as nothing to list.
std::wstring GetSpecialFolderPath(int csidl) {
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_DESKTOPDIRECTORY:
        return Utf8ToWide(platform::DesktopDir());
    case CSIDL_PROGRAMS:
    case CSIDL_COMMON_PROGRAMS:
        return Utf8ToWide(platform::ApplicationsDir());
    case CSIDL_APPDATA:
        return Utf8ToWide(platform::UserConfigDir());
    default:
        return {};
    }
}

// Appends without clearing, so one vector can gather the entries of several folders.
void EnumDeskTopLnkPath(std::vector<std::wstring>& links, int csidl) {
    const std::wstring folder = GetSpecialFolderPath(csidl);
    if (folder.empty())
        return;
    DIR* listing = opendir(WideToUtf8(folder).c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = readdir(listing)) {
        struct stat info {};
        // Flag 0 makes fstatat follow links: a link to a file is kept, while a dangling link or a
        // link to a folder is skipped.
        if (fstatat(dirfd(listing), entry->d_name, &info, 0) != 0 || S_ISDIR(info.st_mode))
            continue;
        const std::wstring name = Utf8ToWide(entry->d_name);
        if (EndsWithNoCase(name, L".desktop"))
            links.push_back(folder + L"/" + name);
    }
    closedir(listing);
}

// "Game.LNK" becomes "Game.desktop"; a path with another ending comes back unchanged.
std::wstring ShortcutFilePath(const std::wstring& linkPath) {
    if (EndsWithNoCase(linkPath, L".lnk"))
        return linkPath.substr(0, linkPath.size() - 4) + L".desktop";
    return linkPath;
}

bool ReadShortCut(ShortcutInfo& info) {
    if (info.linkPath.empty())
        return false;
    platform::DesktopEntry entry;
    if (!platform::ReadDesktopEntry(WideToUtf8(ShortcutFilePath(info.linkPath)), entry))
        return false;
    // The fields are filled only after a successful read, so a failure leaves `info` as it was.
    // linkPath keeps the caller's spelling in either case.
    info.target = Utf8ToWide(entry.target);
    info.workingDirectory = Utf8ToWide(entry.workingDirectory);
    info.hotkey = entry.hotkey;
    info.description = Utf8ToWide(entry.comment);
    info.arguments = Utf8ToWide(entry.arguments);
    info.iconPath = Utf8ToWide(entry.icon);
    info.iconIndex = entry.iconIndex;
    return true;
}

bool CreateShortCut(const ShortcutInfo& info) {
    if (info.linkPath.empty() || info.target.empty())
        return false;
    const std::wstring path = ShortcutFilePath(info.linkPath);
    platform::DesktopEntry entry;
    // The entry's name comes from the file name without its extension: a link path ending in
    // "/Game.lnk" gives "Game".
    entry.name = WideToUtf8(SplitPathFileName(path, false));
    entry.target = WideToUtf8(info.target);
    entry.arguments = WideToUtf8(info.arguments);
    entry.workingDirectory = WideToUtf8(info.workingDirectory);
    entry.comment = WideToUtf8(info.description);
    entry.icon = WideToUtf8(info.iconPath);
    entry.iconIndex = info.iconIndex;
    entry.hotkey = info.hotkey;
    return platform::WriteDesktopEntry(WideToUtf8(path), entry);
}

bool OpenFolderInExplorer(const std::wstring& folder, bool) {
    // GetFullPath keeps a trailing slash and collapses a doubled one, so `full` ends in exactly
    // one whether or not `folder` did.
    std::wstring full = folder + L"/";
    GetFullPath(full, L"");
    if (!IsDirectory(full))
        return false;
    // The folder is one argument of its own; no shell reads it. The opener receives standard input, output and
    // error only, not what the launcher (or a library inside it) holds open.
    platform::SpawnRequest request;
    request.program = platform::FindInPath("xdg-open");
    request.arguments = {WideToUtf8(full)};
    if (request.program.empty() || !platform::SpawnProcess(request)) {
        LogLine(L"cannot start xdg-open for " + full);
        return false;
    }
    // True tells that the opener was started; whether it then showed the folder is not known here.
    return true;
}

std::wstring FormatSystemError(uint32_t code, const std::wstring& tag, const std::wstring& separator) {
    char buffer[256] = {};
    // The GNU form of strerror_r returns the text and may leave `buffer` unused, so only the
    // returned pointer is read.
    const char* described = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    std::wstring text = described != nullptr ? Utf8ToWide(described) : L"";
    // glibc describes numbers it does not know as "Unknown error N".
    if (text.empty() || text.rfind(L"Unknown error", 0) == 0)
        text = L"<未知错误>";
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
    std::wstring result;
    if (!tag.empty())
        result += fmt::format(L"错误标记: {}{}", tag, separator);
    // Code 2 without a tag and with "; " as separator gives "错误ID: 2; 错误信息: No such file or
    // directory; " in an English locale. The separator also closes the text.
    result += fmt::format(L"错误ID: {}{}错误信息: {}{}", code, separator, text, separator);
    return result;
}

int IsProcessRunning(const std::wstring& exeName, const std::wstring& fullPath) {
    if (fullPath.empty())
        return 0;
    const std::wstring wanted = platform::FoldCase(exeName);
    int count = 0;
    // An empty exeName matches every listed process. Otherwise both names are folded before they
    // are compared, and each match adds one to the count.
    for (const platform::ProcessEntry& process : platform::ListProcesses())
        if (wanted.empty() || platform::FoldCase(Utf8ToWide(process.exeName)) == wanted)
            ++count;
    return count;
}
