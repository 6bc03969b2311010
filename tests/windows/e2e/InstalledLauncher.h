#pragma once
// The launcher program set up in a client folder for the window end-to-end tests: its settings and built-in
// server list attached with ypktool, and the same list published on the loopback operator site naming this very
// build (version and MD5), so that the launcher does not replace itself.
#include "core/settings/UpdateSetting.h"
#include "support/OperatorSite.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// Changes a test makes to the launcher's settings before they are attached.
using AdjustSettings = std::function<void(CUpdateSetting&)>;

// The settings document: the server list from `listMirrors`, "Game.exe" as the game.
inline std::string LauncherSettingsText(const std::string& listMirrors, bool minimiseToTray,
                                        const AdjustSettings& adjust = {}) {
    CUpdateSetting settings;
    settings.m_strOrvanceVer = "1";
    settings.m_strOemSvrlstUrl = listMirrors;
    settings.m_strUpdateExe = "Vudazezore.exe";
    settings.m_strGameExe = "Game.exe";
    settings.m_bMiniToNotifyIcon = minimiseToTray;
    if (adjust)
        adjust(settings);
    TempDir dir;
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile((dir / "settings.xml").wstring()));
    return ReadFile(dir / "settings.xml");
}

// Writes "<client>/Vudazezore.exe" (work files in `dir`) and publishes the list under "/m0/demo/".
inline ::testing::AssertionResult InstallLauncher(const std::filesystem::path& dir,
                                                  const std::filesystem::path& client, OperatorSite& site,
                                                  ServerListBuilder& list, bool minimiseToTray,
                                                  const AdjustSettings& adjust = {}) {
    namespace fs = std::filesystem;
    fs::create_directories(client);
    // An installed client (the game's settings file and the web engine library there), so the first-run installer
    // stays away; a test that looks at pages puts the real library over the placeholder.
    if (!fs::exists(client / "GameStartSetting.xml"))
        WriteFile(client / "GameStartSetting.xml", "");
    if (!fs::exists(client / "node.dll"))
        WriteFile(client / "node.dll", "");
    WriteFile(dir / "settings.xml",
              LauncherSettingsText(site.server().Url("/m0/demo/oemserverlist.xml"), minimiseToTray, adjust));
    WriteFile(dir / "config.xml", list.Text());
    if (RunProgram({YPKTOOL_PATH, "attach", LAUNCHER_PATH, (client / "Vudazezore.exe").string(),
                    (dir / "settings.xml").string(), (dir / "config.xml").string()},
                   dir / "tool.txt") != 0)
        return ::testing::AssertionFailure() << ReadFile(dir / "tool.txt");
    fs::permissions(client / "Vudazezore.exe", fs::perms::owner_all);
    list.Launcher("1", Md5Text(ReadFile(client / "Vudazezore.exe")), site.server().Url("/launcher/Vudazezore.exe"),
                  "");
    site.PublishServerList(list, true);
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
