#include "LauncherE2E.h"
#include "InstalledLauncher.h"

#include "core/files/ProgramFolder.h"
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "support/RunProgram.h"
#include "support/x11/XInput.h"
#include "ui/LayoutFile.h"
#include "platform/msg/Payload.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/WindowIds.h"
#include "windows/WindowTemplates.h"

#include <X11/Xlib.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace testsupport {

namespace fs = std::filesystem;

HeadlessLauncherWindows::HeadlessLauncherWindows(const std::string& listText) {
    RegisterLauncherWindowTemplates();
    // The main dialog keeps the game's settings files below the program folder.
    savedProgramFolder = GetProgramFolder();
    SetProgramFolder(programDir.wide());
    driver = std::make_unique<gui::HeadlessDriver>(kE2EScreen);
    background = std::make_unique<CMainBgWnd>();
    background->m_MainDlg.runUpdateStart = [] {};
    background->Create(wnd::kTemplateBgWnd);
    background->ShowWindow(SW_SHOW);
    driver->PumpUntilIdle();
    platform::PostWithPayload(background->m_MainDlg.m_hWnd, kMsgServerList, std::make_unique<std::string>(listText),
                              1);
    driver->PumpUntilIdle();
}

HeadlessLauncherWindows::~HeadlessLauncherWindows() {
    background.reset();
    driver.reset();
    SetProgramFolder(savedProgramFolder);
}

POINT HeadlessLauncherWindows::ServerCentre(const std::wstring& serverName) {
    CGdipTreeCtrl& tree = background->m_MainDlg.m_TreeSvrList;
    for (HTREEITEM group = tree.GetRootItem(); group; group = tree.GetNextSiblingItem(group))
        for (HTREEITEM item = tree.GetChildItem(group); item; item = tree.GetNextSiblingItem(item))
            if (tree.GetItemText(item) == serverName) {
                RECT text;
                tree.GetItemRect(item, &text, TRUE);
                POINT centre{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
                tree.ClientToScreen(&centre);
                return centre;
            }
    return {};
}

LauncherE2E::LauncherE2E() : sandbox(dir.path()) {}

LauncherE2E::~LauncherE2E() {
    if (launcher > 0) {
        kill(launcher, SIGKILL);
        waitpid(launcher, nullptr, 0);
    }
    if (display)
        XCloseDisplay(display);
    trayHost.reset();
    xvfb.reset();
}

void LauncherE2E::StartX(bool withTray) {
    xvfb = std::make_unique<Xvfb>(std::to_string(kE2EScreen.cx) + "x" + std::to_string(kE2EScreen.cy) + "x24");
    ASSERT_FALSE(xvfb->Display().empty());
    if (withTray) {
        trayHost = std::make_unique<TestTrayHost>(xvfb->Display());
        ASSERT_TRUE(trayHost->Running());
    }
    display = XOpenDisplay(xvfb->Display().c_str());
    ASSERT_NE(display, nullptr);
}

void LauncherE2E::InstallLauncher(ServerListBuilder& list) {
    fs::create_directories(client / "Resource3D" / "Setting");
    ASSERT_TRUE(testsupport::InstallLauncher(dir.path(), client, site, list, true));
}

void LauncherE2E::StartLauncher() {
    setenv("DISPLAY", xvfb->Display().c_str(), 1);
    launcher = SpawnProgram({(client / "Vudazezore.exe").string()}, dir / "output.txt");
    unsetenv("DISPLAY");
    ASSERT_GT(launcher, 0);
}

std::unique_ptr<gui::Bitmap> LauncherE2E::Screen() {
    return Screenshot(display, 0, MakeRect(0, 0, kE2EScreen.cx, kE2EScreen.cy));
}

void LauncherE2E::Save(const gui::Bitmap& picture, const std::string& name) {
    const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
    picture.SavePng(fs::path(folder ? folder : dir.path().string()) / name);
}

std::string LauncherE2E::Log() const {
    const fs::path log = client / "Log" / "VudazezoreLog_00001.txt";
    return fs::exists(log) ? Gb18030ToUtf8(ReadFile(log)) : std::string();
}

} // namespace testsupport
