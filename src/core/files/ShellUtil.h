#pragma once
// Shortcuts, special folders, the file manager, system error texts and the process list.
// Shortcuts are freedesktop desktop entries: a ".lnk" name given by a caller is read and written as ".desktop".
#include <cstdint>
#include <string>
#include <vector>

struct ShortcutInfo {
    std::wstring linkPath;
    std::wstring target;
    std::wstring workingDirectory;
    uint32_t hotkey = 0;
    std::wstring description;
    std::wstring arguments;
    std::wstring iconPath;
    int iconIndex = 0;
};

// Special folder ids. There is no common desktop or common menu on a Linux desktop: the common ids name the
// user's own folders.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
constexpr int CSIDL_APPDATA = 0x001a;

// The folder's path (not created); empty for an unknown id.
std::wstring GetSpecialFolderPath(int csidl);
// Appends folder + '/' + name of every shortcut (".desktop", any letter case) in the special folder.
void EnumDeskTopLnkPath(std::vector<std::wstring>& links, int csidl);
// The desktop entry file a link path names: ".lnk" (any case) becomes ".desktop", other names stay.
std::wstring ShortcutFilePath(const std::wstring& linkPath);
// Fills the record from the link file named by its linkPath; false (record unchanged) when it cannot be read.
bool ReadShortCut(ShortcutInfo& info);
// Writes the link file; false for an empty link path or target, or a failed write.
bool CreateShortCut(const ShortcutInfo& info);

// Opens the folder (made absolute under the program's folder) in the user's file manager; false when it does
// not exist or the file manager cannot be started. The file manager has no tree view switch: `explore` changes
// nothing here.
bool OpenFolderInExplorer(const std::wstring& folder, bool explore);
// "错误标记: <tag><sep>" (when the tag is not empty) + "错误ID: <code><sep>错误信息: <text><sep>", the text being
// the system's description of the error number, "<未知错误>" when it has none.
std::wstring FormatSystemError(uint32_t code, const std::wstring& tag, const std::wstring& separator);
// The number of running processes whose program file name equals `exeName` (letter case ignored; an empty
// name counts every process). 0 when `fullPath` is empty.
int IsProcessRunning(const std::wstring& exeName, const std::wstring& fullPath);
