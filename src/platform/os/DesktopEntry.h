#pragma once
// Shell links as freedesktop desktop entries (".desktop" files of type Application). The Exec line holds the
// quoted target followed by the arguments; the few link fields a desktop entry has no key for are kept in
// X-Vudazezore-* keys so that a link reads back as it was written.
#include <cstdint>
#include <string>

namespace platform {

struct DesktopEntry {
    std::string name;             // Name=
    std::string target;           // first word of Exec=
    std::string arguments;        // the rest of Exec=, as written
    std::string workingDirectory; // Path=
    std::string comment;          // Comment=
    std::string icon;             // Icon=
    int iconIndex = 0;            // X-Vudazezore-IconIndex=
    uint32_t hotkey = 0;          // X-Vudazezore-Hotkey=
};

// Reads the [Desktop Entry] group; false when the file cannot be read or has no Exec line.
bool ReadDesktopEntry(const std::string& path, DesktopEntry& entry);
// Writes the file whole (temp file + rename), executable so desktops offer to start it.
bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry);

// Exec quoting of the desktop entry specification: the target in double quotes with '"', '`', '$' and '\'
// escaped; and the reverse, which takes the first word off an Exec value.
std::string QuoteExecArgument(const std::string& text);
bool SplitExec(const std::string& exec, std::string& target, std::string& rest);

} // namespace platform
