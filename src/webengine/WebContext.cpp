/*
 * Builds the one WebKit context on the first request and returns the same pointer on later calls
 * until ReleaseWebContext drops it. Its data and cache folders come from the environment and the
 * program's own file name, and its memory bound from NewMemoryPressureSettings. The settings for a
 * view are made afresh on each call and hold nothing shared. g_context has no lock, so the calls
 * must stay on one thread.
 */
#include "webengine/WebContext.h"

#include "webengine/WebProcessMemory.h"

#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

namespace webengine {
namespace {

WebKitWebContext* g_context = nullptr;

// A variable that is set but empty counts as unset; otherwise the folder would be built from ""
// and land at the root of the file system.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// The launcher's own folder name under the XDG folders: its program file name without ".exe", in lower case
// as the launcher's other per-user folders.
std::string ProgramName() {
    char path[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the length it returns.
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string name = size > 0 ? std::string(path, static_cast<size_t>(size)) : "launcher";
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    name = name.substr(name.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.empty() ? "launcher" : name;
}

} // namespace

WebKitWebContext* SharedWebContext() {
    if (g_context)
        return g_context;
    const std::string home = EnvOr("HOME", "/tmp");
    // For a program /opt/Game.exe and HOME=/home/u, with no XDG variables set, the data folder is
    // /home/u/.local/share/game/webengine.
    const std::string folder = "/" + ProgramName() + "/webengine";
    const std::string data = EnvOr("XDG_DATA_HOME", home + "/.local/share") + folder;
    const std::string cache = EnvOr("XDG_CACHE_HOME", home + "/.cache") + folder;
    WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory",
        cache.c_str(), nullptr));
    WebKitMemoryPressureSettings* memory = NewMemoryPressureSettings();
    g_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                "memory-pressure-settings", memory, nullptr));
    // The context holds its own copy of the settings and its own reference to the manager, so the
    // local ones are given up here.
    webkit_memory_pressure_settings_free(memory);
    g_object_unref(manager);
    return g_context;
}

WebKitSettings* NewViewSettings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // Pages that name no character set (the launcher's generated pages among them) are read as the launcher's
    // own texts are written: GB18030.
    webkit_settings_set_default_charset(settings, "GB18030");
    return settings;
}

// Clearing the pointer makes a second call do nothing.
void ReleaseWebContext() {
    if (g_context)
        g_object_unref(g_context);
    g_context = nullptr;
}

} // namespace webengine
