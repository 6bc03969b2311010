/*
 * Works out folder paths from environment variables, with fixed defaults below the home folder or
 * in system locations. Nothing is cached, so each call sees the environment as it is then. Most
 * functions only compute a path; RuntimeDir also creates its fallback folder through MakeDirs.
 */
#include "platform/os/Folders.h"

#include "platform/os/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::string(value) : fallback;
}

std::string WithoutTrailingSlash(std::string path) {
    // The size check keeps the root folder "/" from becoming an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Reads XDG_DESKTOP_DIR="$HOME/..." from user-dirs.dirs; empty when the file or the line is missing.
std::string DesktopFromUserDirs() {
    std::string text;
    ReadRegularFile(UserConfigDir() + "/user-dirs.dirs", kSmallFileLimit, text);
    std::istringstream in(text);
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        // The key must start the line, so commented-out lines do not match.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With the home folder /home/u, "$HOME/Desk" becomes /home/u/Desk. No other variable is
        // expanded.
        if (value.compare(0, 5, "$HOME") == 0)
            value = HomeDir() + value.substr(5);
        // A relative or empty value is ignored and the search goes on with the next line.
        if (!value.empty() && value.front() == '/')
            return WithoutTrailingSlash(value);
    }
    return {};
}

} // namespace

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return WithoutTrailingSlash(home);
    // The password entry is only asked when HOME is unset or empty; "/" is the last resort.
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? WithoutTrailingSlash(entry->pw_dir) : std::string("/");
}

std::string UserConfigDir() {
    return WithoutTrailingSlash(EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config"));
}

std::string ApplicationsDir() {
    return WithoutTrailingSlash(EnvOr("XDG_DATA_HOME", HomeDir() + "/.local/share")) + "/applications";
}

std::string DesktopDir() {
    std::string desktop = DesktopFromUserDirs();
    return desktop.empty() ? HomeDir() + "/Desktop" : desktop;
}

std::string RuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0')
        return WithoutTrailingSlash(runtime);
    // The user id in the name keeps the fallback folders of different users apart.
    std::string fallback = "/tmp/vudazezore-" + std::to_string(getuid());
    MakeDirs(fallback, 0700);
    return fallback;
}

std::string MachineRoot() {
    return WithoutTrailingSlash(EnvOr("LAUNCHER_MACHINE_ROOT", "/var/lib/vudazezore"));
}

std::string MachineLockDir() {
    const char* root = std::getenv("LAUNCHER_MACHINE_ROOT");
    if (root != nullptr && root[0] != '\0')
        return WithoutTrailingSlash(root) + "/locks";
    return "/tmp/vudazezore-locks";
}

// The mode applies only to folders created here and is narrowed by the umask; existing ones keep
// theirs.
bool MakeDirs(const std::string& path, unsigned mode) {
    if (path.empty())
        return false;
    // Starts at 1 to skip the leading slash, which would give an empty prefix. For /a/b it makes
    // /a and then, with no slash left, /a/b.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also reported when a plain file has the name, so the final check asks for a
    // folder.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace platform
