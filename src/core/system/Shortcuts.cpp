/*
 * Creates, moves and deletes the shortcuts that start the launcher, tying them to a target path
 * that is compared without regard to letter case. The creation pass checks the name, places the
 * icon, settles the desktop link, writes two menu links and ends with the registry values. Its
 * DisplayIcon value is what the install check reads back, so both build the key path through the
 * same function. Searches by target share one list of desktop links and pass over those that
 * cannot be read.
 */
#include "core/system/Shortcuts.h"

#include "core/files/FileCopy.h"
#include "core/files/FileUtil.h"
#include "core/files/ModulePath.h"
#include "core/files/ResourceBytes.h"
#include "core/files/ShellUtil.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/system/RegistryValues.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "platform/os/FoldCase.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && platform::FoldCase(a) == platform::FoldCase(b);
}

std::vector<std::wstring> DesktopLinks() {
    // Both calls collect into this one vector, common desktop first, so that folder's links are
    // the first candidates when a single match is moved.
    std::vector<std::wstring> links;
    EnumDeskTopLnkPath(links, CSIDL_COMMON_DESKTOPDIRECTORY);
    // On a Linux desktop both ids name the same folder: list it once.
    if (GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY) != GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY))
        EnumDeskTopLnkPath(links, CSIDL_DESKTOPDIRECTORY);
    return links;
}

// The folder of the target: the text before its last '/', or the whole target.
std::wstring WorkingFolderOf(const std::wstring& target) {
    // "/opt/game/launcher" gives "/opt/game"; a bare "launcher" has no slash and comes back
    // unchanged.
    const size_t slash = target.find_last_of(L'/');
    if (slash == std::wstring::npos || target.size() <= 2)
        return target;
    return target.substr(0, slash);
}

// The program's icon as a file beside the launcher, for the Icon= line of its shortcuts: a desktop entry names an
// image file, and the launcher file holds none a desktop can read. Written only when missing or different;
// empty when it can not be written (the shortcuts then show the desktop's default picture).
std::wstring PlaceIconBeside(const std::wstring& target) {
    const std::string icon = LoadResourceBytes(L"launcher-256.png", L"ICON");
    if (icon.empty())
        return L"";
    const std::wstring path = WorkingFolderOf(target) + L"/" + Utf8ToWide(kLauncherIconFile);
    // The comparison comes first, so an identical file is not rewritten and its path is still
    // returned.
    if (ReadFileToString(path, kImageFileLimit) == icon || ReplaceFileWhole(path, icon))
        return path;
    LogLine(L"程序图标写入失败: " + path);
    return L"";
}

} // namespace

ShortcutSettings LauncherShortcutSettings() {
    ShortcutSettings settings;
    // The two names come out of the attached settings as GB18030 bytes and are widened here; the
    // publisher fields keep their defaults.
    settings.shortcutName = Gb18030ToWide(GetShortcutNameOf(GetModulePath()));
    settings.listGroup = Gb18030ToWide(GetListGroupFromUrl(GetOemSvrlstUrlOf(GetModulePath())));
    return settings;
}

std::wstring UninstallKeyPath(const std::wstring& listGroup) {
    std::wstring path = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VKR\\";
    return path + listGroup;
}

void CreateShortcutsAndUninstallEntry(const std::wstring& target) {
    CreateShortcutsAndUninstallEntry(target, LauncherShortcutSettings());
}

void CreateShortcutsAndUninstallEntry(const std::wstring& targetArgument, const ShortcutSettings& settings) {
    const std::wstring& name = settings.shortcutName;
    // This test comes before the icon, links and registry are touched, so an empty name leaves the
    // system as it was.
    if (name.empty())
        return;
    // The name becomes a file name in the desktop and menu folders: one segment only.
    if (name.find_first_of(std::wstring(L"/\0", 2)) != std::wstring::npos || name == L"." || name == L"..") {
        // The length 2 given with the searched set keeps its NUL character in; without it the
        // literal would end at the slash.
        LogLine(L"快捷方式名称无效,不创建快捷方式: " + name);
        return;
    }
    const std::wstring common = GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY) + L"/" + name + L".lnk";
    const std::wstring user = GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY) + L"/" + name + L".lnk";
    const std::wstring target = targetArgument.empty() ? GetModulePath() : targetArgument;
    // Placed before any link is written, because the desktop and menu links both name this file.
    const std::wstring icon = PlaceIconBeside(target);

    ShortcutInfo info;
    info.linkPath = common;
    bool found = ReadShortCut(info);
    if (!found)
        found = MoveDesktopShortcutTo(target, common);
    // An existing link is rewritten only when it leads elsewhere; one that already leads to the
    // target keeps the icon and other details the player chose.
    if (!found || !SameNoCase(info.target, target)) {
        info.target = target;
        info.workingDirectory = WorkingFolderOf(target);
        info.iconPath = icon;
        info.iconIndex = 0;
        info.hotkey = 0;
        // When the common desktop cannot take the link, the user's own desktop folder is tried
        // instead.
        if (!CreateShortCut(info)) {
            info.linkPath = user;
            CreateShortCut(info);
        }
    }

    const std::wstring menu = GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"/程序";
    CreateDirectories(menu, false);
    // These fields are set again because the block above may have been skipped, leaving info with
    // whatever was read from the player's link, such as a custom icon.
    info.target = target;
    info.workingDirectory = WorkingFolderOf(target);
    info.iconPath = icon;
    info.linkPath = menu + L"/" + name + L".lnk";
    CreateShortCut(info);
    info.linkPath = menu + L"/卸载" + name + L".lnk";
    // Set only after the start entry is written, so that entry does not receive DEL from here.
    // UninstallString below passes the same argument.
    info.arguments = L"DEL";
    CreateShortCut(info);

    const std::wstring key = UninstallKeyPath(settings.listGroup);
    // This must stay the plain target path: GetInstallDirFromUninstallKey compares the value with
    // a launcher path to recognise its own entry.
    WriteRegistryString(HKEY_LOCAL_MACHINE, key, L"DisplayIcon", target);
    WriteRegistryString(HKEY_LOCAL_MACHINE, key, L"DisplayName", name);
    WriteRegistryString(HKEY_LOCAL_MACHINE, key, L"DisplayVersion", L"3,0,0,45");
    WriteRegistryString(HKEY_LOCAL_MACHINE, key, L"Publisher", settings.publisher);
    WriteRegistryString(HKEY_LOCAL_MACHINE, key, L"UninstallString", target + L" DEL");
    WriteRegistryString(HKEY_LOCAL_MACHINE, key, L"URLInfoAbout", settings.publisherUrl);
}

void DeleteDesktopShortcutsTo(const std::wstring& target) {
    if (target.empty())
        return;
    // The list is complete before the loop starts, so deleting a file does not disturb the walk.
    for (const std::wstring& link : DesktopLinks()) {
        ShortcutInfo info;
        info.linkPath = link;
        if (!ReadShortCut(info) || !SameNoCase(info.target, target))
            continue;
        if (PathExists(link)) {
            ClearFileAttributes(link);
            std::error_code error;
            // The error_code overload keeps a failed removal from throwing, so the remaining links
            // are still handled.
            std::filesystem::remove(std::filesystem::path(WideToUtf8(link)), error);
        }
    }
}

bool MoveDesktopShortcutTo(const std::wstring& target, const std::wstring& newLinkPath) {
    if (target.empty() || newLinkPath.empty())
        return false;
    for (const std::wstring& link : DesktopLinks()) {
        ShortcutInfo info;
        info.linkPath = link;
        if (!ReadShortCut(info) || !SameNoCase(info.target, target))
            continue;
        const std::filesystem::path from(WideToUtf8(link));
        // The new link path is a shortcut name ending in .lnk; ShortcutFilePath gives the file to
        // write for it.
        const std::filesystem::path to(WideToUtf8(ShortcutFilePath(newLinkPath)));
        std::error_code error;
        std::filesystem::rename(from, to, error);
        // A rename cannot cross file systems, so copying is the second way. The old link is
        // removed only after the copy succeeded, or the shortcut could be lost.
        if (error && CopyFileContents(from, to, error))
            std::filesystem::remove(from, error);
        return true;
    }
    return false;
}

bool GetInstallDirFromUninstallKey(const std::wstring& path) {
    return GetInstallDirFromUninstallKey(path, LauncherShortcutSettings().listGroup);
}

bool GetInstallDirFromUninstallKey(const std::wstring& path, const std::wstring& listGroup) {
    std::wstring icon;
    ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKeyPath(listGroup), L"DisplayIcon", icon);
    // The answer is a comparison, not a folder: with DisplayIcon "/opt/Game/launcher", the path
    // "/opt/game/launcher" gives true.
    return SameNoCase(icon, path);
}
