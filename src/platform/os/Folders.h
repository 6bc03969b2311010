#pragma once
// The folders the launcher keeps its per-user and machine-wide state in, and the user's special folders.
// Every function returns a UTF-8 path without a trailing '/'.
#include <string>

namespace platform {

// $HOME, else the home folder of the user's password entry.
std::string HomeDir();
// $XDG_CONFIG_HOME, default ~/.config.
std::string UserConfigDir();
// $XDG_DATA_HOME/applications, default ~/.local/share/applications: where menu entries live.
std::string ApplicationsDir();
// The user's desktop: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, default ~/Desktop.
std::string DesktopDir();
// $XDG_RUNTIME_DIR, else a per-user folder under /tmp (created with mode 0700).
std::string RuntimeDir();
// Machine-wide state (the HKEY_LOCAL_MACHINE store): $LAUNCHER_MACHINE_ROOT, default /var/lib/vudazezore.
std::string MachineRoot();
// Lock files of machine-wide names: $LAUNCHER_MACHINE_ROOT/locks, default /tmp/vudazezore-locks, a folder every
// user may create files in, so launchers of different users see each other's locks.
std::string MachineLockDir();

// Creates a folder and its missing parents with the given mode; true when it exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode);

} // namespace platform
