#pragma once
// A private world for launcher processes: home, desktop, menu, runtime, temporary and machine-wide folders under
// one temporary folder, and launchers built from the test build with settings attached by ypktool.
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CUpdateSetting;

namespace e2e {

class LauncherSandbox {
public:
    LauncherSandbox();

    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path home() const { return m_dir / "home"; }
    // The environment entries every launcher of the sandbox runs with (LAUNCHER_DEBUG=1 among them, so the
    // lines logged before the log file opens reach the output).
    std::vector<std::string> Env(std::vector<std::string> more = {}) const;

    // A client folder: "Resource3D/Setting" inside it.
    std::filesystem::path MakeClientFolder(const std::string& name) const;
    // Copies the built launcher into the folder as "Vudazezore.exe" with a settings document attached: the
    // defaults below, changed by `adjust`, followed by the built-in server list. Returns its path.
    // Defaults: group id "e2e", shortcut name "测试登录器", the server list at a refused loopback port.
    std::filesystem::path MakeLauncher(const std::filesystem::path& folder,
                                       const std::function<void(CUpdateSetting&)>& adjust = {},
                                       const std::string& attachedDocument = {}) const;

private:
    testsupport::TempDir m_dir;
};

// The files under a folder with their sizes and modification times, to see that nothing was touched.
std::vector<std::string> Snapshot(const std::filesystem::path& folder);

} // namespace e2e
