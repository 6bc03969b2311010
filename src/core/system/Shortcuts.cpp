#include "core/system/Shortcuts.h"

#include "core/serverlist/AttachedSettings.h"
#include "core/files/FileUtil.h"
#include "core/web/LauncherUtil.h"
#include "core/text/Logger.h"
#include "core/files/ModulePath.h"
#include "core/system/RegistryCache.h"
#include "core/files/ShellUtil.h"
#include "core/text/TextConv.h"
#include "platform/os/Registry.h"

#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    }
    return true;
}

std::vector<std::wstring> DesktopLinks() {
    std::vector<std::wstring> links;
    EnumDeskTopLnkPath(links, CSIDL_COMMON_DESKTOPDIRECTORY);
    // On a Linux desktop both ids name the same folder: list it once.
    if (GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY) != GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY))
        EnumDeskTopLnkPath(links, CSIDL_DESKTOPDIRECTORY);
    return links;
}

// The folder of the target: the text before its last '/', or the whole target.
std::wstring WorkingFolderOf(const std::wstring& target) {
    const size_t slash = target.find_last_of(L'/');
    if (slash == std::wstring::npos || target.size() <= 2)
        return target;
    return target.substr(0, slash);
}

void SetUninstallValue(const std::wstring& keyPath, const wchar_t* name, const std::wstring& data) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

} // namespace

ShortcutSettings LauncherShortcutSettings() {
    ShortcutSettings settings;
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
    if (name.empty())
        return;
    // The name becomes a file name in the desktop and menu folders: one segment only.
    if (name.find_first_of(std::wstring(L"/\0", 2)) != std::wstring::npos || name == L"." || name == L"..") {
        LogLine(L"快捷方式名称无效,不创建快捷方式: " + name);
        return;
    }
    const std::wstring common = GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY) + L"/" + name + L".lnk";
    const std::wstring user = GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY) + L"/" + name + L".lnk";
    const std::wstring target = targetArgument.empty() ? GetModulePath() : targetArgument;

    ShortcutInfo info;
    info.linkPath = common;
    bool found = ReadShortCut(info);
    if (!found)
        found = MoveDesktopShortcutTo(target, common);
    if (!found || !SameNoCase(info.target, target)) {
        info.target = target;
        info.workingDirectory = WorkingFolderOf(target);
        info.iconPath.clear();
        info.iconIndex = 0;
        info.hotkey = 0;
        if (!CreateShortCut(info)) {
            info.linkPath = user;
            CreateShortCut(info);
        }
    }

    const std::wstring menu = GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"/程序";
    CreateDirectories(menu, false);
    info.target = target;
    info.workingDirectory = WorkingFolderOf(target);
    info.linkPath = menu + L"/" + name + L".lnk";
    CreateShortCut(info);
    info.linkPath = menu + L"/卸载" + name + L".lnk";
    info.arguments = L"DEL";
    CreateShortCut(info);

    const std::wstring key = UninstallKeyPath(settings.listGroup);
    SetUninstallValue(key, L"DisplayIcon", target);
    SetUninstallValue(key, L"DisplayName", name);
    SetUninstallValue(key, L"DisplayVersion", L"3,0,0,45");
    SetUninstallValue(key, L"Publisher", settings.publisher);
    SetUninstallValue(key, L"UninstallString", target + L" DEL");
    SetUninstallValue(key, L"URLInfoAbout", settings.publisherUrl);
}

void DeleteDesktopShortcutsTo(const std::wstring& target) {
    if (target.empty())
        return;
    for (const std::wstring& link : DesktopLinks()) {
        ShortcutInfo info;
        info.linkPath = link;
        if (!ReadShortCut(info) || !SameNoCase(info.target, target))
            continue;
        std::error_code error;
        const std::filesystem::path file(WideToUtf8(link));
        if (std::filesystem::exists(file, error)) {
            ClearFileAttributes(link);
            std::filesystem::remove(file, error);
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
        const std::filesystem::path to(WideToUtf8(ShortcutFilePath(newLinkPath)));
        std::error_code error;
        std::filesystem::rename(from, to, error);
        if (error && std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error))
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
    return SameNoCase(icon, path);
}
