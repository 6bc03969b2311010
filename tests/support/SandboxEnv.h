#pragma once
// Points the folders the launcher writes outside its own folder (home, per-user settings, data and cache, the
// machine-wide store and the runtime folder of its locks) into one test folder for the life of the object, so
// tests, demos and benchmarks never touch the user's own. The web engine's cache goes to the cache folder, not into
// home, where a test may look at what a folder chooser lists.
#include <filesystem>

#include "support/ScopedEnv.h"

namespace testsupport {

class SandboxEnv {
public:
    explicit SandboxEnv(const std::filesystem::path& folder)
        : m_home("HOME", (folder / "home").string()), m_config("XDG_CONFIG_HOME", (folder / "config").string()),
          m_data("XDG_DATA_HOME", (folder / "share").string()), m_cache("XDG_CACHE_HOME", (folder / "cache").string()),
          m_machine("LAUNCHER_MACHINE_ROOT", (folder / "machine").string()),
          m_runtime("XDG_RUNTIME_DIR", MakeFolder(folder / "run")) {}

private:
    static std::string MakeFolder(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder.string();
    }

    ScopedEnv m_home, m_config, m_data, m_cache, m_machine, m_runtime;
};

} // namespace testsupport
