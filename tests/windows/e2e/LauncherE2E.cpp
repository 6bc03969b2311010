#include "LauncherE2E.h"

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

std::unique_ptr<gui::Bitmap> Crop(const gui::Bitmap& screen, const RECT& area) {
    auto crop = std::make_unique<gui::Bitmap>(area.Width(), area.Height());
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x)
            crop->Row(y)[x] = 0xFF000000u | screen.Row(area.top + y)[area.left + x];
    crop->MarkDirty();
    return crop;
}

double DifferingShare(const gui::Bitmap& a, const gui::Bitmap& b, int edge) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() <= 2 * edge || a.Height() <= 2 * edge)
        return 1.0;
    int differing = 0;
    for (int y = edge; y < a.Height() - edge; ++y)
        for (int x = edge; x < a.Width() - edge; ++x) {
            const uint32_t p = a.Row(y)[x], q = b.Row(y)[x];
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 48) {
                    ++differing;
                    break;
                }
        }
    return static_cast<double>(differing) / ((a.Width() - 2 * edge) * (a.Height() - 2 * edge));
}

std::string LauncherSettingsXml(const std::string& listMirrors) {
    CUpdateSetting settings;
    settings.m_strOrvanceVer = "1";
    settings.m_strOemSvrlstUrl = listMirrors;
    settings.m_strUpdateExe = "Vudazezore.exe";
    settings.m_strGameExe = "Game.exe";
    settings.m_bMiniToNotifyIcon = true;
    TempDir scratch;
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile((scratch / "settings.xml").wstring()));
    return ReadFile(scratch / "settings.xml");
}

void UseDefaultSkin() {
    // The skin tables keep a view of the layouts, not a copy: they live as long as the process.
    static std::array<WindowLayout, kSkinWindowCount> layouts;
    for (int window = 0; window < kSkinWindowCount; ++window) {
        const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
        if (!file.empty())
            ParseWindowLayout(layouts[static_cast<size_t>(window)], window, LoadResourceBytes(file, L"XML"));
    }
    SetSkinLayouts(layouts);
    if (GetTextTable().empty())
        LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
    RegisterLauncherWindowTemplates();
}

HeadlessLauncherWindows::HeadlessLauncherWindows(const std::string& listText) {
    UseDefaultSkin();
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
    ClearSkinLayouts();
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
    const std::string listMirrors = site.server().Url("/m0/demo/oemserverlist.xml");
    WriteFile(dir / "settings.xml", LauncherSettingsXml(listMirrors));
    WriteFile(dir / "config.xml", list.Text());
    ASSERT_EQ(RunProgram({YPKTOOL_PATH, "attach", LAUNCHER_PATH, (client / "Vudazezore.exe").string(),
                          (dir / "settings.xml").string(), (dir / "config.xml").string()},
                         dir / "tool.txt"),
              0)
        << ReadFile(dir / "tool.txt");
    fs::permissions(client / "Vudazezore.exe", fs::perms::owner_all);
    list.Launcher("1", Md5Text(ReadFile(client / "Vudazezore.exe")), site.server().Url("/launcher/Vudazezore.exe"),
                  "");
    site.PublishServerList(list, true);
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
