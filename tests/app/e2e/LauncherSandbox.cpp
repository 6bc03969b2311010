/*
 * Builds the folder tree that launcher processes run in, the environment that points them at it,
 * and launchers with a settings document attached. The constructor creates the folders up front,
 * because Env only names them and MakeLauncher writes its document into tmp. MakeLauncher leaves
 * the attaching to a child process of the tool, and tests then start the returned path with Env.
 * Snapshot needs no sandbox: it turns a folder into a sorted list that can be compared before and
 * after a run.
 */
#include "LauncherSandbox.h"

#include "LauncherProcess.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "support/RawHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;

namespace e2e {

LauncherSandbox::LauncherSandbox() {
    for (const char* folder : {"home", "home/Desktop", "config", "data", "run", "tmp", "machine"})
        fs::create_directories(m_dir / folder);
    // The XDG rules require XDG_RUNTIME_DIR to be accessible to its owner alone, whatever the
    // umask gave it.
    fs::permissions(m_dir / "run", fs::perms::owner_all, fs::perm_options::replace);
}

std::vector<std::string> LauncherSandbox::Env(std::vector<std::string> more) const {
    std::vector<std::string> env{"HOME=" + home().string(),
                                 "XDG_CONFIG_HOME=" + (m_dir / "config").string(),
                                 "XDG_DATA_HOME=" + (m_dir / "data").string(),
                                 "XDG_RUNTIME_DIR=" + (m_dir / "run").string(),
                                 "TMPDIR=" + (m_dir / "tmp").string(),
                                 "LAUNCHER_MACHINE_ROOT=" + (m_dir / "machine").string(),
                                 "LAUNCHER_DEBUG=1",
                                 "-InstallMiniClient",
                                 "-IsNewPlayer"};
    // The caller's entries follow the fixed ones, so a test that passes InstallMiniClient=2 has it
    // placed after the entry that removes the inherited value.
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

fs::path LauncherSandbox::MakeClientFolder(const std::string& name) const {
    const fs::path folder = m_dir / name;
    fs::create_directories(folder / "Resource3D" / "Setting");
    return folder;
}

fs::path LauncherSandbox::MakeLauncher(const fs::path& folder, const std::function<void(CUpdateSetting&)>& adjust,
                                       const std::string& attachedDocument) const {
    fs::create_directories(folder);
    const fs::path document = m_dir / "tmp" / "settings-document.xml";
    // A given document is attached exactly as it is: neither the defaults nor `adjust` apply to
    // it.
    if (attachedDocument.empty()) {
        CUpdateSetting settings;
        settings.m_strGroupID = "e2e";
        settings.m_strShortCutName = WideToGb18030(L"测试登录器");
        settings.m_strOemSvrlstUrl =
            "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/e2e/oemserverlist.xml";
        settings.m_BakList.clear();
        if (adjust)
            adjust(settings);
        EXPECT_TRUE(settings.m_ClassInfo.SaveFile(document.wstring()));
        testsupport::WriteFile(document, testsupport::ReadFile(document) +
                                             testsupport::ReadFile(LAUNCHER_SOURCE_DIR "/resources/ypk-config.xml"));
    } else {
        testsupport::WriteFile(document, attachedDocument);
    }
    const fs::path launcher = folder / "Vudazezore.exe";
    const RunResult attached = RunToEnd(YPKTOOL_PATH, {"attach", LAUNCHER_PATH, launcher.string(), document.string()},
                                        {}, m_dir.path());
    // A failed attach is recorded but the path is still returned, since the fatal ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_EQ(attached.end.exitCode, 0) << attached.output;
    return launcher;
}

std::vector<std::string> Snapshot(const fs::path& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
        std::string line = fs::relative(entry.path(), folder).string();
        // Folders are listed by path alone; a regular file adds size and time, so an 8-byte file
        // reads "Bin/VKR.exe 8 <ticks>" and a rewrite shows up even at equal size.
        if (entry.is_regular_file()) {
            line += " " + std::to_string(entry.file_size()) + " " +
                    std::to_string(entry.last_write_time().time_since_epoch().count());
        }
        entries.push_back(line);
    }
    // The iteration order is unspecified, so two snapshots compare equal only once sorted.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace e2e
