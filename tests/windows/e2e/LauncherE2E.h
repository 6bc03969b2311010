#pragma once
// What the end-to-end tests of the launcher's windows share: the real launcher program installed in a sandbox
// client folder with its settings and a list from a loopback operator site, an Xvfb of the test's own, and
// pictures of the screen compared with the same windows rendered headless in the test process.
#include "platform/gui/canvas/Bitmap.h"
#include "support/OperatorSite.h"
#include "support/SandboxEnv.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"
#include "support/x11/TestTrayHost.h"
#include "support/x11/Xvfb.h"
#include "windows/DefaultSkin.h"
#include "windows/e2e/ScreenCompare.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "windows/MainBgWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

struct _XDisplay;

namespace testsupport {

constexpr SIZE kE2EScreen{1280, 800};

// The launcher's background and main window rendered headless in the test process with the list shown, as the
// launcher shows them after loading it (skin, templates and a program folder of its own for the time).
class HeadlessLauncherWindows {
public:
    explicit HeadlessLauncherWindows(const std::string& listText);
    ~HeadlessLauncherWindows();
    // The screen point in the middle of the server's name in the tree; (0, 0) when the tree does not show it.
    POINT ServerCentre(const std::wstring& serverName);

    DefaultSkin skin;
    TempDir programDir;
    std::wstring savedProgramFolder;
    std::unique_ptr<gui::HeadlessDriver> driver;
    std::unique_ptr<CMainBgWnd> background;
};

class LauncherE2E : public ::testing::Test {
protected:
    LauncherE2E();
    // The X server outlives everything that talks to it: the launcher ends and the connection closes first,
    // then the tray host goes, then the server.
    ~LauncherE2E() override;

    // Starts the Xvfb (and a tray host when asked) and connects; false when Xvfb is missing or would not start.
    void StartX(bool withTray);
    // The launcher with the settings attached and the built-in list; the list it publishes names this very
    // build (version and MD5), so the launcher does not replace itself.
    void InstallLauncher(ServerListBuilder& list);
    // Starts the installed launcher on the test's X server.
    void StartLauncher();

    std::unique_ptr<gui::Bitmap> Screen();
    // Keeps a picture in $LAUNCHER_GUI_SNAPSHOTS (else the test folder).
    void Save(const gui::Bitmap& picture, const std::string& name);
    std::string Log() const;

    std::unique_ptr<Xvfb> xvfb;
    std::unique_ptr<TestTrayHost> trayHost;
    TempDir dir;
    SandboxEnv sandbox;
    OperatorSite site;
    std::filesystem::path client = dir / "client";
    pid_t launcher = 0;
    _XDisplay* display = nullptr;
};

} // namespace testsupport
