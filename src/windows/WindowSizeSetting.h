#pragma once
// The game's window size and window mode, kept in its "GameStartSetting.xml". The game's own file is UTF-8; the
// settings reader works on GB18030 text declared "GB2312", so the launcher keeps two converted copies: the work
// copy in DownloadTemp (the game file freshly converted) and its own copy in the program folder, which it loads,
// updates and copies back to the game. Everything here works on files and texts only; the main dialog puts the
// results into its window-size list and window-mode check box.
#include "core/settings/GameStartSetting.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Size indexes 0 to 7 are fixed sizes, 8 the desktop size.
constexpr int kDesktopSizeIndex = 8;

struct StartSettingFiles {
    std::wstring gameFile;     // Resource3D/Setting/GameStartSetting.xml, UTF-8, what the game reads
    std::wstring workCopy;     // DownloadTemp/GameStartSetting.xml, the game file converted to GB18030
    std::wstring launcherCopy; // GameStartSetting.xml, the launcher's own GB18030 copy
};
StartSettingFiles StartSettingFilesIn(const std::wstring& programDir);

// "1280 × 1024" for sizes 0 to 7; "0 × 0" for the desktop size (callers show the desktop text instead); empty
// for any other index.
std::wstring FormatWindowSizeText(int index);
// The list entry of a size: the desktop text for size 8.
std::wstring WindowSizeEntryText(int index, const std::wstring& desktopText);
// The size whose entry text is `text`, none when no size has it.
std::optional<int> WindowSizeOfEntryText(const std::wstring& text, const std::wstring& desktopText);

// The login name written in a settings text: the quoted text that follows name="m_LoginName" and one more
// character; empty when any part is missing.
std::string ExtractLoginName(const std::string& text);

// Loads the settings: converts a fresh copy of the game file into the work copy, loads it and makes it the
// launcher copy; when the work copy does not load, the launcher copy serves (written with the current values
// when it is missing or bad), and a login name found in the converted text still wins. The size index ends up
// in 0 to 8.
void LoadStartSettingFiles(const StartSettingFiles& files, GameStartSetting& setting);

// Saves the settings: with `reload` first loads the launcher copy; `takeChoice` then puts the player's size and
// mode into the settings; the launcher copy is updated in place and the game file replaced by its UTF-8
// conversion.
void SaveStartSettingFiles(const StartSettingFiles& files, GameStartSetting& setting, bool reload,
                           const std::function<void(GameStartSetting&)>& takeChoice);

// The sizes the window-size list offers, in list order, and the position to select.
struct WindowSizeChoices {
    std::vector<int> sizes;
    int selected = 0;
};
// The list for a server list's "availablescreensize" (indexes separated by ',', blanks ignored; the desktop size
// is always offered) and "screensize" (the default). With the marker the saved size wins where it is offered.
// None when "availablescreensize" is empty: the list stays as it is.
std::optional<WindowSizeChoices> ChooseWindowSizes(const std::string& available, const std::string& defaultSize,
                                                   int savedSize, bool markerExists);

// Writes the marker "1" when it does not exist yet. No folder is created; a failed write is ignored.
void WriteMarkerOnce(const std::wstring& path);
