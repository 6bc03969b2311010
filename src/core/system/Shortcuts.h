#pragma once
// The player's desktop shortcut, the two menu entries (start and uninstall) and the launcher's uninstall entry
// in the machine-wide registry store. Shortcuts are desktop entries in the XDG desktop and applications folders;
// a missing one is made again on every normal run, and shortcuts to an old launcher file are moved or removed.
#include <string>

// The names the shortcuts and the uninstall entry carry: the shortcut name (m_strShortCutName, as wide text) and
// the list group of the server-list address (m_strOemSvrlstUrl). The publisher's host and web address are fixed
// values of this build.
struct ShortcutSettings {
    std::wstring shortcutName;
    std::wstring listGroup;
    std::wstring publisher = L"www.example.com";
    std::wstring publisherUrl = L"http://www.example.com/";
};

// The names from the running launcher's own attached settings.
ShortcutSettings LauncherShortcutSettings();

// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\VKR\<group>" (the "VKR" key itself for an empty group).
std::wstring UninstallKeyPath(const std::wstring& listGroup);

// The program's icon, placed beside the launcher for the shortcuts to show.
inline constexpr char kLauncherIconFile[] = "launcher-icon.png";

// Creates or repairs the shortcuts to the target (the running launcher when empty) and writes the uninstall
// entry, named by the launcher's own settings (or by the given ones). The program's icon goes beside the target
// (kLauncherIconFile) and the shortcuts it makes name it; a desktop shortcut to the target that exists already is
// left as the player has it. Nothing at all when the shortcut name is empty, or is not one file-name segment
// (logged). No step reports a failure.
void CreateShortcutsAndUninstallEntry(const std::wstring& target);
void CreateShortcutsAndUninstallEntry(const std::wstring& target, const ShortcutSettings& settings);
// Removes every desktop shortcut whose target is the given path (letter case ignored).
void DeleteDesktopShortcutsTo(const std::wstring& target);
// Moves the first desktop shortcut to the target onto a new link path; false when none points there.
bool MoveDesktopShortcutTo(const std::wstring& target, const std::wstring& newLinkPath);
// Whether "DisplayIcon" of the launcher's uninstall entry (that of the given list group) equals the path,
// letter case ignored.
bool GetInstallDirFromUninstallKey(const std::wstring& path);
bool GetInstallDirFromUninstallKey(const std::wstring& path, const std::wstring& listGroup);
