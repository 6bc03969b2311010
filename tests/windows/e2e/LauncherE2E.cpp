/*
 * Prepares a launcher program, its client folder and its server list, runs it as a separate
 * process on a private X server and observes it through screenshots, X properties, its output and
 * its log. A second, headless rendering of the same windows inside the test process supplies the
 * expected places and pictures. SetUp has to come first because it opens the X connection; then
 * InstallLauncher builds the files and StartLauncher stores the process id in `launcher`, which
 * the window lookups use to recognise the launcher's windows. The waiting helpers poll these
 * sources until a condition holds or time runs out, and the destructor takes everything down in
 * the opposite direction, ending with the X server.
 */
#include "LauncherE2E.h"

#include "core/files/ProgramFolder.h"
#include "core/files/ResourceBytes.h"
#include "core/text/TextConv.h"
#include "platform/gui/controls/ListBox.h"
#include "platform/gui/present/X11Monitors.h"
#include "platform/msg/Payload.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"
#include "support/x11/SystemTray.h"
#include "support/x11/XInput.h"
#include "ui/MsgBox.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/WindowIds.h"
#include "windows/WindowTemplates.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <tuple>

namespace testsupport {

namespace fs = std::filesystem;

// Fills a CUpdateSetting, lets its own class information write it to a temporary file and returns
// that file's text, so the format is the one CUpdateSetting writes and not one typed in by hand.
std::string LauncherSettingsText(const AdjustSettings& adjust) {
    CUpdateSetting settings;
    settings.m_strUpdateExe = "Vudazezore.exe";
    settings.m_strGameExe = "Game.exe";
    // Runs after the program names are set, so a test can replace them too.
    if (adjust)
        adjust(settings);
    TempDir dir;
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile((dir / "settings.xml").wstring()));
    return ReadFile(dir / "settings.xml");
}

// One group holding one server: the server's groupid "1" points at the group's id and its ip "dx1"
// at the address entry of that name, so these values have to change together.
ServerListBuilder OneServerList() {
    ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "3")
        .Option("agentid", "12")
        .GroupsXml(R"(<group id="1" expand="true"><name>电信区</name></group>)")
        .Address("dx1", "127.0.0.1:7000")
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}, {"groupid", "1"}});
    return list;
}

// Takes the built-in main layout and gives three hidden controls a place by plain text
// replacement. An entry is found only if its attributes stand in exactly the order and spelling
// built below.
std::string MainLayoutWithFavouritesButton() {
    std::string main = LoadResourceBytes(FindSkinWindow(wnd::kSkinMain)->layoutFile, L"XML");
    // Each entry: the control, its kind, and its image and place (the pop-up's corner is RecentPosition).
    const std::tuple<std::string, int, std::string> placed[] = {
        {"RecentPosition", 1, "ImageID=\"0\" PosX=\"904\" PosY=\"12\" SizeX=\"1\" SizeY=\"1\""},
        {"BtnRecent", 2, "ImageID=\"1904800082\" PosX=\"164\" PosY=\"83\" SizeX=\"64\" SizeY=\"22\""},
        {"BtnFavorite", 2, "ImageID=\"1904800150\" PosX=\"234\" PosY=\"83\" SizeX=\"56\" SizeY=\"22\""}};
    for (const auto& [id, kind, place] : placed) {
        const std::string head = "UIID=\"" + id + "\" UIType=\"" + std::to_string(kind) + "\" ";
        // For BtnRecent this text starts with UIID="BtnRecent" UIType="2" and goes on with an
        // image, position and size of zero. The replacement keeps that head and changes what
        // follows it.
        const std::string hidden = head + "ImageID=\"0\" PosX=\"0\" PosY=\"0\" SizeX=\"0\" SizeY=\"0\"";
        const size_t at = main.find(hidden);
        // A missing entry fails the test but does not stop it: the other entries are still placed,
        // and the check below keeps replace from being called with npos, which would throw.
        EXPECT_NE(at, std::string::npos) << id;
        if (at != std::string::npos)
            main.replace(at, hidden.size(), head + place);
    }
    return main;
}

// Builds the launcher's windows in this process and feeds them the list as a posted message. The
// skin layout is exchanged before the window templates are registered and the windows created.
// SetProgramFolder acts beyond this object, so the old folder is kept for the destructor.
HeadlessLauncherWindows::HeadlessLauncherWindows(const std::string& listText, SIZE screen,
                                                 const std::string& mainLayout) {
    if (!mainLayout.empty())
        skin.UseLayout(wnd::kSkinMain, mainLayout);
    RegisterLauncherWindowTemplates();
    // The main dialog keeps the game's settings files below the program folder.
    savedProgramFolder = GetProgramFolder();
    SetProgramFolder(programDir.wide());
    driver = std::make_unique<gui::HeadlessDriver>(screen);
    background = std::make_unique<CMainBgWnd>();
    // Put in place before Create, so this rendering starts no update of its own.
    background->m_MainDlg.runUpdateStart = [] {};
    background->Create(wnd::kTemplateBgWnd);
    background->ShowWindow(SW_SHOW);
    // The first pump lets the windows finish what their creation queued; the list is posted after
    // it and needs the second pump to be handled before anyone takes a picture.
    driver->PumpUntilIdle();
    platform::PostWithPayload(background->m_MainDlg.m_hWnd, kMsgServerList, ParseWholeServerList(listText), 1);
    driver->PumpUntilIdle();
}

// The windows go before the driver they run on, and the program folder is put back last, when no
// window is left that could still write its settings below it.
HeadlessLauncherWindows::~HeadlessLauncherWindows() {
    background.reset();
    driver.reset();
    SetProgramFolder(savedProgramFolder);
}

RECT HeadlessLauncherWindows::WindowRect() {
    RECT window{};
    background->GetWindowRect(&window);
    return window;
}

// Walks the two levels of the tree, groups and then their servers, and takes the first exact name.
// The centre is that of the item's text, not of the whole row: text from 20 to 100 across and 40
// to 56 down gives (60, 48) in the tree, then turned into screen coordinates. An unknown name
// gives (0, 0), which looks like a real point.
POINT HeadlessLauncherWindows::ServerCentre(const std::wstring& serverName) {
    CGdipTreeCtrl& tree = Main().m_TreeSvrList;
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

// Collects the places and pictures the tests compare the running launcher with. The order matters:
// the plain picture and the transparency points are taken before the click, since the click and
// the key change the tree's look.
HeadlessMainWindow RenderMainWindow(const std::string& listText, SIZE screen, const std::wstring& serverName) {
    HeadlessMainWindow main;
    HeadlessLauncherWindows windows(listText, screen);
    main.window = windows.WindowRect();
    main.picture = Crop(*windows.driver->Screenshot(), main.window);
    main.minimise = gui::HeadlessDriver::CentreOf(windows.Main().m_BtnMainWndMini);
    main.registerButton = gui::HeadlessDriver::CentreOf(windows.Main().m_BtnRegister);
    windows.Main().m_WebIntro.GetWindowRect(&main.intro);
    windows.Main().m_TreeSvrList.GetWindowRect(&main.tree);
    const std::unique_ptr<gui::Bitmap> background = windows.background->Render();
    const std::unique_ptr<gui::Bitmap> dialog = windows.Main().Render();
    RECT dialogRect;
    windows.Main().GetWindowRect(&dialogRect);
    const PlacedFrame below{background.get(), {main.window.left, main.window.top}};
    const PlacedFrame above{dialog.get(), {dialogRect.left, dialogRect.top}};
    main.around = MostlyTransparentPoints(below, {above});
    for (int y = 0; y < dialog->Height(); ++y)
        for (int x = 0; x < dialog->Width(); ++x) {
            const POINT at{dialogRect.left + x, dialogRect.top + y};
            // The top byte of a pixel is its alpha. A point is kept where the dialog is fully
            // transparent while the background window under it is mostly opaque, so something of
            // the launcher is still visible there.
            if ((dialog->Row(y)[x] >> 24) == 0 && MostlyOpaqueAt(below, at.x, at.y))
                main.keyed.push_back(at);
        }
    main.server = windows.ServerCentre(serverName);
    windows.driver->Click(main.server);
    // Moves the pointer off the server, so that the picture shows the picked item without a look
    // that depends on the pointer.
    windows.driver->MoveMouse({0, 0});
    main.serverPicked = Crop(*windows.driver->Screenshot(), main.tree);
    // Up moves the selection from the server to the row above it. That row is its group only when
    // the server is the first one in the group, as in OneServerList.
    windows.driver->PressKey(VK_UP);
    main.groupPicked = Crop(*windows.driver->Screenshot(), main.tree);
    return main;
}

// Shifts every stored place by the same amount, for a launcher window that stands elsewhere than
// in the rendering. The pictures hold no coordinates and stay as they are; rectangles keep their
// size because only their corner is moved.
void HeadlessMainWindow::MoveBy(int dx, int dy) {
    const auto move = [&](POINT& point) {
        point.x += dx;
        point.y += dy;
    };
    const auto moveRect = [&](RECT& rect) {
        rect = MakeRect(rect.left + dx, rect.top + dy, rect.Width(), rect.Height());
    };
    moveRect(window);
    moveRect(intro);
    moveRect(tree);
    move(minimise);
    move(registerButton);
    move(server);
    for (POINT& point : around)
        move(point);
    for (POINT& point : keyed)
        move(point);
}

// Looks through the top-level windows of this process, so it serves headless windows and not the
// launcher's process. Without a visible list the default ShownDropList comes back; with several,
// the last one found counts.
ShownDropList FindShownDropList() {
    ShownDropList found;
    for (CWnd* top : gui::TopLevelWindows())
        if (top->GetClassName() == L"ComboLBox" && top->IsWindowVisible()) {
            top->GetWindowRect(&found.place);
            found.rowHeight = static_cast<int>(top->SendMessage(LB_GETITEMHEIGHT));
        }
    return found;
}

// Shows the message box headless and returns its place, its picture and the centre of its OK
// button. The locals are destroyed in reverse order, so the box and its owner go before the
// driver, and the driver before the skin.
RenderedBox RenderMsgBox(const std::wstring& text, const RECT& ownerRect, SIZE screen) {
    DefaultSkin skin;
    RenderedBox rendered;
    gui::HeadlessDriver driver(screen);
    RegisterMsgBoxTemplate();
    CWnd owner;
    // An owner rectangle without width means a box without an owner: no owner window is created
    // and the parent below becomes null.
    if (ownerRect.Width() > 0)
        owner.CreateEx(0, L"Owner", L"", WS_POPUP | WS_VISIBLE, ownerRect, nullptr, 0);
    CWnd* parent = owner.m_hWnd ? &owner : nullptr;
    CMsgBox box(parent);
    box.SetMessage(text);
    box.m_bWithCancel = false;
    box.Create(CMsgBox::kTemplateId, parent);
    box.ShowWindow(SW_SHOW);
    driver.PumpUntilIdle();
    box.GetWindowRect(&rendered.area);
    rendered.ok = gui::HeadlessDriver::CentreOf(*box.GetDlgItem(CMsgBox::kOkId));
    rendered.picture = Crop(*driver.Screenshot(), rendered.area);
    box.DestroyWindow();
    owner.DestroyWindow();
    return rendered;
}

// An owner at (100, 50) of 1000 by 700 and a size of 400 by 200 give (400, 300). A size larger
// than the owner gives a corner left of or above the owner's.
POINT CentredOver(const RECT& owner, SIZE size) {
    return {owner.left + (owner.Width() - size.cx) / 2, owner.top + (owner.Height() - size.cy) / 2};
}

// The place is calculated from the main window alone, without looking at the screen. For a window
// at (0, 0) of 1000 by 700 it is 318 + 173 = 491 across and 357 + 126 = 483 down; the
// multiplication by 2 comes before the division by 3, so only the final result is rounded down.
POINT PlayOnBoxOk(const RECT& window) {
    return {window.left + (window.Width() - 364) / 2 + 126 + 47,
            window.top + (window.Height() - 164) * 2 / 3 + 112 + 14};
}

LauncherE2E::LauncherE2E(SIZE screen, bool tray) : sandbox(dir.path()), screenSize(screen), withTray(tray) {}

LauncherE2E::~LauncherE2E() {
    StopLauncher();
    for (const StandInRecord& record : ReadStandInRecords(client))
        EndStandIn(record.pid, true);
    if (display)
        XCloseDisplay(display);
    manager.reset();
    trayHost.reset();
    xvfb.reset();
}

// Gives the place of the window with the keyboard in screen coordinates, or an empty rectangle
// when no particular window has it or it has just gone. The translation to the root window is
// needed because a managed window's own position is relative to its frame.
RECT LauncherE2E::KeyboardPlace() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XWindowAttributes attributes;
    if (focus == None || focus == PointerRoot || !XGetWindowAttributes(display, focus, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, focus, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return MakeRect(x, y, attributes.width, attributes.height);
}

// StartLauncher overwrites `launcher`, so the first process id is saved and put back; the other
// methods go on watching the first launcher. The result is the raw wait status, to be read with
// WIFEXITED and the like, or -1 if the second one did not end within 20 seconds.
int LauncherE2E::StartSecondLauncher(const std::vector<std::pair<std::string, std::string>>& env) {
    const pid_t first = launcher;
    StartLauncher({}, env);
    const pid_t second = std::exchange(launcher, first);
    int status = -1;
    if (second > 0 && second != first)
        WaitUntil([&] { return waitpid(second, &status, WNOHANG) == second; }, std::chrono::seconds(20));
    return status;
}

void LauncherE2E::SetUpUnderWindowManager() {
    if (!TestWindowManager::Installed())
        GTEST_SKIP() << "openbox is not installed (package openbox)";
    // The qualified call matters: a derived class may override SetUp to call this method, and an
    // unqualified call would then lead back here without end.
    LauncherE2E::SetUp();
    // A skip or a fatal failure inside SetUp returns from SetUp alone, so it has to be asked about
    // here before `xvfb` is used.
    if (IsSkipped() || HasFatalFailure())
        return;
    manager = std::make_unique<TestWindowManager>(xvfb->Display());
    ASSERT_TRUE(manager->Running()) << "openbox did not start";
}

void LauncherE2E::SetUp() {
    if (!Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    // A screen of 1024 by 768 becomes "1024x768x24", where the last number is the colour depth.
    xvfb = std::make_unique<Xvfb>(std::to_string(screenSize.cx) + "x" + std::to_string(screenSize.cy) + "x24");
    ASSERT_FALSE(xvfb->Display().empty());
    if (withTray) {
        trayHost = std::make_unique<TestTrayHost>(xvfb->Display());
        ASSERT_TRUE(trayHost->Running());
    }
    display = XOpenDisplay(xvfb->Display().c_str());
    ASSERT_NE(display, nullptr);
    // The launcher's windows come and go while the test asks about them: an error about one that is gone is no
    // failure of the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

// Writes the settings to a file and lets the tool build `program` from the plain launcher, these
// settings and, if given, a server list. The tool's messages go to tool.txt and are shown when it
// returns anything but 0.
void LauncherE2E::AttachLauncher(const fs::path& program, const AdjustSettings& adjust, const fs::path& config) {
    fs::create_directories(program.parent_path());
    WriteFile(dir / "settings.xml", LauncherSettingsText(adjust));
    std::vector<std::string> args{YPKTOOL_PATH, "attach", LAUNCHER_PATH, program.string(),
                                  (dir / "settings.xml").string()};
    if (!config.empty())
        args.push_back(config.string());
    ASSERT_EQ(RunProgram(args, dir / "tool.txt"), 0) << ReadFile(dir / "tool.txt");
    // Has to follow the tool, which creates the file; without the execute permission StartLauncher
    // could not run it.
    fs::permissions(program, fs::perms::owner_all);
}

// Builds a client folder ready to start and publishes the list on the test's site. `list` is
// changed on the way: it may gain an intro page and it gains the launcher's entry, so a caller who
// needs the final text must take it afterwards.
void LauncherE2E::InstallLauncher(ServerListBuilder& list, bool minimiseToTray, const AdjustSettings& adjust) {
    fs::create_directories(client / "Resource3D" / "Setting");
    // An installed client (the game's settings file and the web engine library there), so the first-run installer
    // stays away. The library is the real one, as players have it: GTK and WebKit's web process run in and beside
    // the launcher and touch what the tests look at (the X error handler, the windows' input). A test may have put
    // a library of its own there first.
    if (!fs::exists(client / "GameStartSetting.xml"))
        WriteFile(client / "GameStartSetting.xml", "");
    if (!fs::exists(client / "node.dll")) {
        const fs::path engine = fs::path(REAL_WEB_ENGINE_DIR) / "node.dll";
        if (fs::exists(engine)) {
            fs::copy_file(engine, client / "node.dll");
            // A list that already names an intro page keeps it; otherwise a plain one is added,
            // before the list's text is written to config.xml below.
            if (list.Utf8().find("<introurl>") == std::string::npos)
                AddPlainIntroPage(list);
        } else {
            // The library was not built here (WebKitGTK missing): a placeholder keeps the installer away.
            WriteFile(client / "node.dll", "");
        }
    }
    WriteFile(dir / "config.xml", list.Text());
    const std::string listUrl = site.server().Url("/m0/demo/oemserverlist.xml");
    ASSERT_NO_FATAL_FAILURE(AttachLauncher(
        client / "Vudazezore.exe",
        [&](CUpdateSetting& settings) {
            settings.m_strOrvanceVer = "1";
            settings.m_strOemSvrlstUrl = listUrl;
            settings.m_bMiniToNotifyIcon = minimiseToTray;
            // Runs last, so a test's own adjustment wins over the values set above.
            if (adjust)
                adjust(settings);
        },
        dir / "config.xml"));
    // The checksum can be taken only now, because attaching the settings and the list determines
    // the file's bytes. The copy in config.xml was written earlier and so lacks this entry, while
    // the published list has it. The version "1" equals the one in the settings.
    list.Launcher("1", Md5Text(ReadFile(client / "Vudazezore.exe")), site.server().Url("/launcher/Vudazezore.exe"), "");
    site.PublishServerList(list, true);
}

// Adds an intro page of one flat colour, the one the headless rendering shows in the middle of the
// intro area. The real page then looks like the headless picture and causes no difference in
// comparisons. With a valid `held` the page is registered as a held file bound to that future.
void LauncherE2E::AddPlainIntroPage(ServerListBuilder& list, std::shared_future<void> held) {
    uint32_t colour = 0;
    {
        HeadlessLauncherWindows windows(list.Text(), screenSize);
        RECT intro{};
        windows.Main().m_WebIntro.GetWindowRect(&intro);
        colour = windows.driver->Screenshot()->Row((intro.top + intro.bottom) / 2)[(intro.left + intro.right) / 2];
    }
    char background[8];
    // The mask drops the alpha byte: 0xFF1A2B3C becomes "#1A2B3C", which with its closing zero
    // fills the 8 characters exactly.
    std::snprintf(background, sizeof background, "#%06X", colour & 0xFFFFFFu);
    const std::string page = std::string("<html><body style=\"margin:0;background:") + background + "\"></body></html>";
    if (held.valid())
        site.server().AddHeldFile("/plain-intro.html", page, std::move(held), "text/html");
    else
        site.server().AddStatus("/plain-intro.html", 200, page);
    list.Option("introurl", site.server().Url("/plain-intro.html"));
}

// Writes the built-in layout of each skin window that has one, then replaces the main one. In the
// other order the loop would overwrite the changed layout.
void LauncherE2E::InstallSkinWithFavouritesButton() {
    const fs::path skin = client / "OrvanceUI";
    fs::create_directories(skin);
    for (int window = 0; window < kSkinWindowCount; ++window)
        if (const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile; !file.empty())
            WriteFile(skin / file, LoadResourceBytes(file, L"XML"));
    WriteFile(skin / FindSkinWindow(wnd::kSkinMain)->layoutFile, MainLayoutWithFavouritesButton());
}

// The environment variables are set in the test process just for the length of this call; the new
// process inherits them when it is spawned. Output goes to output.txt, which Output reads.
void LauncherE2E::StartLauncher(const std::vector<std::string>& args,
                                const std::vector<std::pair<std::string, std::string>>& env, const fs::path& program) {
    std::vector<std::unique_ptr<ScopedEnv>> set;
    set.push_back(std::make_unique<ScopedEnv>("DISPLAY", xvfb->Display()));
    for (const auto& [name, value] : env)
        set.push_back(std::make_unique<ScopedEnv>(name, value));
    std::vector<std::string> command{(program.empty() ? client / "Vudazezore.exe" : program).string()};
    command.insert(command.end(), args.begin(), args.end());
    launcher = SpawnProgram(command, dir / "output.txt");
    ASSERT_GT(launcher, 0);
}

// Installs, renders and starts in one go, and returns once the list is loaded and the start's
// update is over. `main` is an output parameter because gtest's ASSERT macros need a function that
// returns nothing.
void LauncherE2E::StartWithList(HeadlessMainWindow& main, bool minimiseToTray, std::optional<ServerListBuilder> list,
                                const std::function<void(const HeadlessMainWindow&)>& beforeStart) {
    if (!list)
        list = OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(*list, minimiseToTray));
    // Rendered from the list as InstallLauncher left it, since an added intro page belongs to what
    // the launcher will show. `beforeStart` can then use these places while no launcher is running
    // yet.
    main = RenderOnThisDesktop(list->Text());
    if (beforeStart) {
        ASSERT_NO_FATAL_FAILURE(beforeStart(main));
    }
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
    ASSERT_TRUE(WaitUntil([&] { return Log().find("登录器服务器列表加载成功") != std::string::npos; }))
        << Output() << Log();
    ASSERT_TRUE(StartsUpdateDone()) << Output() << Log();
}

HeadlessMainWindow LauncherE2E::RenderOnThisDesktop(const std::string& listText) {
    XLockDisplay(display);
    const gui::DesktopLayout layout = gui::ReadDesktopLayout(display, DefaultScreen(display));
    XUnlockDisplay(display);
    // The model layout is shared state of the GUI code. It makes the headless windows see the same
    // monitors as the launcher and is cleared again below, or later renderings would use it too.
    gui::SetModelDesktopLayout(layout);
    HeadlessMainWindow main = RenderMainWindow(listText);
    gui::SetModelDesktopLayout(std::nullopt);
    return main;
}

// Searches the whole output so far, so the answer is right at once if the line was written before
// the call.
bool LauncherE2E::StartsUpdateDone() {
    return WaitUntil([&] { return Output().find("update: the progress is put away") != std::string::npos; });
}

// Checks the picture without any shift and then that exactly one top-level window stands at the
// place. The second check is made even if the first fails, so a failing test reports both.
bool LauncherE2E::ShowsWhole(const HeadlessMainWindow& main, const std::string& name) {
    const bool drawn =
        WaitForPicture(*main.picture, {main.window.left, main.window.top}, name, {.edge = 24, .slack = 0});
    // The main window and its background are one window of the desktop.
    const bool one = WaitUntil([&] { return WindowsAt(main.window) == 1; });
    EXPECT_TRUE(one) << name << ": " << WindowsAt(main.window) << " windows at the main window's place";
    return drawn && one;
}

size_t LauncherE2E::ManagerChangesSeen() const {
    const std::string output = Output();
    size_t count = 0;
    // Counts the messages that start with "desktop: " and mention a window manager before their
    // line ends. For a last line without a line break the length becomes huge and substr simply
    // takes the rest.
    for (size_t at = output.find("desktop: "); at != std::string::npos; at = output.find("desktop: ", at + 1))
        if (output.substr(at, output.find('\n', at) - at).find("window manager") != std::string::npos)
            ++count;
    return count;
}

// Kills the process and waits for it, so no zombie stays behind. With `launcher` back at 0, a
// second call does nothing.
void LauncherE2E::StopLauncher() {
    if (launcher > 0) {
        kill(launcher, SIGKILL);
        waitpid(launcher, nullptr, 0);
    }
    launcher = 0;
}

bool LauncherE2E::LauncherRunning() const {
    int status = 0;
    return launcher > 0 && waitpid(launcher, &status, WNOHANG) == 0;
}

// Asks without waiting and reports the end once: the process is reaped here and its id forgotten,
// so a later StopLauncher cannot hit another process that got the same id. The exit status is
// handed over in that one call.
bool LauncherE2E::LauncherEnded(int* status) {
    int ignored = 0;
    if (launcher <= 0 || waitpid(launcher, status ? status : &ignored, WNOHANG) != launcher)
        return false;
    launcher = 0;
    return true;
}

std::unique_ptr<gui::Bitmap> LauncherE2E::Screen() {
    return Screenshot(display, 0, MakeRect(0, 0, screenSize.cx, screenSize.cy));
}

void LauncherE2E::Save(const gui::Bitmap& picture, const std::string& name) {
    const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
    picture.SavePng(fs::path(folder ? folder : dir.path().string()) / name);
}

void LauncherE2E::SaveScreen(const std::string& name) {
    if (auto screen = Screen())
        Save(*screen, name);
}

std::string LauncherE2E::Output() const {
    return ReadFile(dir / "output.txt");
}

// Attaches gdb to the running launcher and returns up to 40 frames for each thread, for use in
// failure messages. The launcher stands still while gdb is attached.
std::string LauncherE2E::LauncherStacks() {
    if (launcher <= 0)
        return "the launcher is not running\n";
    const fs::path stacks = dir / "stacks.txt";
    const int status =
        RunProgram({"/usr/bin/gdb", "-p", std::to_string(launcher), "-batch", "-nx", "-ex", "thread apply all bt 40"},
                   stacks, std::chrono::seconds(60));
    return "the launcher's threads (gdb, exit " + std::to_string(status) + "):\n" + ReadFile(stacks);
}

// The log is written in GB18030 and converted here, so tests can search it for their UTF-8 texts.
// Before the log file exists the result is empty, which suits polling.
std::string LauncherE2E::Log() const {
    const fs::path log = client / "Log" / "VudazezoreLog_00001.txt";
    return fs::exists(log) ? Gb18030ToUtf8(ReadFile(log)) : std::string();
}

std::optional<ShownTopLevel> LauncherE2E::ShownTopLevelOfSize(SIZE size) {
    for (const ShownTopLevel& shown : ShownTopLevels(display))
        if (shown.place.Width() == size.cx && shown.place.Height() == size.cy)
            return shown;
    return std::nullopt;
}

std::optional<RECT> LauncherE2E::ShownWindow(SIZE size) {
    const std::optional<ShownTopLevel> shown = ShownTopLevelOfSize(size);
    return shown ? std::optional<RECT>(shown->place) : std::nullopt;
}

long LauncherE2E::WindowsAt(const RECT& place) {
    return static_cast<long>(XWindowsAt(place).size());
}

// Searches the window tree below `top`, level by level, for the first window with a WM_STATE
// property, which window managers set on the windows they manage. That finds the program's window
// inside a manager's frame; `top` itself is returned if it has the property, and 0 if nothing has.
unsigned long LauncherE2E::ClientIn(unsigned long top) {
    std::vector<unsigned long> next{top};
    while (!next.empty()) {
        const unsigned long window = next.front();
        next.erase(next.begin());
        if (WmState(window) != -1)
            return window;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
            next.insert(next.end(), children, children + count);
        if (children)
            XFree(children);
    }
    return 0;
}

// Lists the top-level windows that stand for `place`: those with exactly this rectangle, and
// frames around it whose managed window has exactly this rectangle. A frame from (98, 76) to (902,
// 702) thus counts for a window at (100, 100) of 800 by 600.
std::vector<unsigned long> LauncherE2E::XWindowsAt(const RECT& place) {
    const auto client = [&](unsigned long top) { return ClientIn(top); };
    const XErrorsIgnored ignored; // a frame and its window may go between two looks at them
    std::vector<unsigned long> windows;
    for (const ShownTopLevel& shown : ShownTopLevels(display)) {
        if (shown.place == place) {
            windows.push_back(shown.window);
        } else if (place.left >= shown.place.left && place.top >= shown.place.top && place.right <= shown.place.right &&
                   place.bottom <= shown.place.bottom) {
            const unsigned long held = client(shown.window);
            // A larger window that merely covers the place holds no managed window there and is
            // left out; so is one that is itself the managed window, having no frame.
            if (held && held != shown.window && PlaceOnScreen(display, held) == place)
                windows.push_back(shown.window);
        }
    }
    // Makes errors of the requests above arrive while `ignored` is still in force.
    XSync(display, False);
    return windows;
}

bool LauncherE2E::WaitUntilGone(const RECT& place) {
    return WaitUntil([&] { return XWindowsAt(place).empty(); }, std::chrono::seconds(10));
}

std::optional<RECT> LauncherE2E::WaitForWindow(SIZE size, std::chrono::milliseconds limit) {
    std::optional<RECT> found;
    WaitUntil([&] { return (found = ShownWindow(size)).has_value(); }, limit);
    return found;
}

// Compares the reference at every shift up to `slack` pixels and returns the smallest differing
// share: slack 1 means 9 positions, slack 0 just one. Positions that reach over the screen's edge
// are skipped, and if none is left the result is 1.0, a complete mismatch.
double LauncherE2E::BestShareAround(const gui::Bitmap& screen, const gui::Bitmap& reference, POINT at,
                                    const PictureMatch& match) {
    double best = 1.0;
    for (int dy = -match.slack; dy <= match.slack; ++dy)
        for (int dx = -match.slack; dx <= match.slack; ++dx) {
            const RECT area = MakeRect(at.x + dx, at.y + dy, reference.Width(), reference.Height());
            if (area.left < 0 || area.top < 0 || area.right > screen.Width() || area.bottom > screen.Height())
                continue;
            best = std::min(best, DifferingShare(*Crop(screen, area), reference, match.edge, match.colour));
        }
    return best;
}

// Takes a fresh screenshot each round until the differing share is below the tolerance. The last
// screenshot and the reference are saved side by side whether or not it succeeds, so a failure can
// be looked at. A share equal to the tolerance does not pass.
bool LauncherE2E::WaitForPicture(const gui::Bitmap& reference, POINT at, const std::string& name, PictureMatch match) {
    std::unique_ptr<gui::Bitmap> screen;
    double share = 1.0;
    const bool shown = WaitUntil(
        [&] {
            screen = Screen();
            share = screen ? BestShareAround(*screen, reference, at, match) : 1.0;
            return share < match.tolerance;
        },
        match.limit);
    if (screen)
        Save(*screen, name + ".png");
    Save(reference, name + "_headless.png");
    if (!shown)
        ADD_FAILURE() << name << ": differing share " << share << "\n" << Output() << Log();
    return shown;
}

// Like WaitForPicture but with the test's own check, which can describe in its string what it saw;
// the last description goes into the failure message. `name` is used as the file name unchanged,
// so it must bring its own extension.
bool LauncherE2E::WaitForScreen(const std::string& name,
                                const std::function<bool(const gui::Bitmap&, std::string&)>& check) {
    std::unique_ptr<gui::Bitmap> screen;
    std::string found;
    const bool passed = WaitUntil(
        [&] {
            screen = Screen();
            return screen && check(*screen, found);
        },
        std::chrono::seconds(30));
    if (screen)
        Save(*screen, name);
    EXPECT_TRUE(passed) << name << ": " << found << "\n" << Output();
    return passed;
}

std::unique_ptr<gui::Bitmap> LauncherE2E::PlainDesktop() {
    const Window root = DefaultRootWindow(display);
    const Pixmap picture = XCreatePixmap(display, root, 1, 1, static_cast<unsigned>(DefaultDepth(display, 0)));
    GC gc = XCreateGC(display, picture, 0, nullptr);
    XSetForeground(display, gc, 0x4A7FB5);
    XFillRectangle(display, picture, gc, 0, 0, 1, 1);
    XFreeGC(display, gc);
    // The single pixel is repeated over the whole root window. The pixmap is not freed, because
    // the property set next names it for programs that want to read the desktop's picture.
    XSetWindowBackgroundPixmap(display, root, picture);
    XChangeProperty(display, root, Intern("_XSETROOT_ID"), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&picture), 1);
    XClearWindow(display, root);
    XSync(display, False);
    return Screen();
}

bool LauncherE2E::TreeShows(const HeadlessMainWindow& main, const gui::Bitmap& expected, const std::string& name) {
    // The tolerance follows from how far the two looks of the tree are apart. If they differ in 3
    // percent of the pixels, a match must stay below 1 percent, so the tree with the wrong item
    // picked cannot pass.
    const double apart = DifferingShare(*main.serverPicked, *main.groupPicked, 2);
    return WaitForPicture(expected, {main.tree.left, main.tree.top}, name,
                          {.tolerance = apart / 3, .edge = 2, .slack = 0, .limit = std::chrono::seconds(10)});
}

// Shows that the tree really receives keys: the click picks the server, and Up must then move the
// pick to the group. The failure message tells who has the keyboard instead, as that is what tells
// the possible causes apart.
void LauncherE2E::KeyboardToTheTree(const HeadlessMainWindow& main) {
    ClickAt(display, main.server);
    ASSERT_TRUE(TreeShows(main, *main.serverPicked, "e2e_keys_server_clicked"));
    TypeKeys(display, {}, XK_Up);
    std::string atItsPlace;
    for (unsigned long window : XWindowsAt(main.window))
        atItsPlace += " " + std::to_string(window);
    ASSERT_TRUE(TreeShows(main, *main.groupPicked, "e2e_keys_group_picked"))
        << "the keyboard is on " << FocusTold()
        << "; the windows at the main window's place, bottom first:" << atItsPlace << "; the manager lists "
        << Titles();
}

unsigned long LauncherE2E::Intern(const char* name) {
    return XInternAtom(display, name, False);
}

std::vector<unsigned long> LauncherE2E::Longs(unsigned long window, const char* property, unsigned long type) {
    return WindowLongs(display, window, property, type);
}

std::string LauncherE2E::Utf8Property(unsigned long window, const char* property) {
    std::string text;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts units of 4 bytes, so at most 4096 bytes are read. A property that is
    // missing or of another type gives no text, and the result stays empty.
    if (XGetWindowProperty(display, window, Intern(property), 0, 1024, False, Intern("UTF8_STRING"), &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

bool LauncherE2E::HasAtom(unsigned long window, const char* property, const char* atom) {
    const auto atoms = Longs(window, property, XA_ATOM);
    return std::find(atoms.begin(), atoms.end(), Intern(atom)) != atoms.end();
}

unsigned long LauncherE2E::TransientFor(unsigned long window) {
    Window owner = 0;
    return XGetTransientForHint(display, window, &owner) ? owner : 0;
}

// Asks the window manager for its windows and keeps those whose process id is the launcher's.
// Windows the manager does not manage, such as override-redirect ones, are therefore missing, and
// without a manager the result is empty.
std::vector<unsigned long> LauncherE2E::LauncherClients() {
    std::vector<unsigned long> clients;
    // A manager that keeps no stacking list (spectrwm) lists its windows in the order they came.
    const Window root = DefaultRootWindow(display);
    std::vector<unsigned long> listed = Longs(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (listed.empty())
        listed = Longs(root, "_NET_CLIENT_LIST", XA_WINDOW);
    for (unsigned long client : listed) {
        const auto pid = Longs(client, "_NET_WM_PID", XA_CARDINAL);
        if (pid.size() == 1 && static_cast<pid_t>(pid[0]) == launcher)
            clients.push_back(client);
    }
    return clients;
}

bool LauncherE2E::Listed(unsigned long window) {
    const auto clients = LauncherClients();
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

// Sends Escape again every 3 seconds, for about 15 seconds, because a key sent before the dialog
// has the keyboard is lost. Success means that the manager no longer lists the dialog.
bool LauncherE2E::EscapeCloses(unsigned long dialog) {
    return WaitUntil(
        [&] {
            TypeKeys(display, {}, XK_Escape);
            return WaitUntil([&] { return !Listed(dialog); }, std::chrono::seconds(3));
        },
        std::chrono::seconds(15));
}

// Windows that belong to another one are passed over. A window with a child wins at once; if none
// has one, the lowest remaining window is taken, and 0 means the launcher has no such window yet.
unsigned long LauncherE2E::Frame() {
    // The one with the main window inside it, wherever the manager ranks it among the launcher's listed windows.
    const XErrorsIgnored ignored; // a listed window may be gone
    unsigned long first = 0;
    for (unsigned long client : LauncherClients()) {
        if (TransientFor(client))
            continue;
        if (FirstChild(client))
            return client;
        if (!first)
            first = client;
    }
    return first;
}

unsigned long LauncherE2E::MainDialog() {
    const unsigned long frame = Frame();
    return frame ? FirstChild(frame) : 0;
}

// XQueryTree lists children from bottom to top, so this is the lowest one. A window that is gone
// and a window without children both give 0.
unsigned long LauncherE2E::FirstChild(unsigned long window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    const unsigned long first = count > 0 ? children[0] : 0;
    if (children)
        XFree(children);
    return first;
}

unsigned long LauncherE2E::ClientNamed(const std::wstring& title) {
    for (unsigned long client : LauncherClients())
        if (Utf8Property(client, "_NET_WM_NAME") == WideToUtf8(title))
            return client;
    return 0;
}

std::string LauncherE2E::Titles() {
    const XErrorsIgnored ignored; // a listed window may be gone
    std::string titles;
    for (unsigned long client : LauncherClients()) {
        titles += std::to_string(client) + " '" + Utf8Property(client, "_NET_WM_NAME") + "' (";
        if (const unsigned long owner = TransientFor(client))
            titles += "transient for " + std::to_string(owner) + ", ";
        // What tells the frame from another window of the launcher: the main window inside it, mapped or not.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // `count` starts at 0, so a window that went meanwhile is reported with nothing inside
        // instead of a random number.
        if (XQueryTree(display, client, &root, &parent, &children, &count) && children)
            XFree(children);
        XWindowAttributes attributes{};
        const bool mapped = XGetWindowAttributes(display, client, &attributes) && attributes.map_state != IsUnmapped;
        titles += std::to_string(count) + " inside, " + (mapped ? "mapped" : "unmapped") + ", WM_STATE " +
                  std::to_string(WmState(client)) + ") ";
    }
    return titles;
}

unsigned long LauncherE2E::ActiveWindow() {
    const auto active = Longs(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? 0 : active[0];
}

unsigned long LauncherE2E::Focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// Describes the keyboard's holder for failure messages, for example "4194307 'Title' (shown,
// top-level)". None and PointerRoot are special values and not windows, so they are answered
// before anything is asked about the window.
std::string LauncherE2E::FocusTold() {
    const unsigned long focus = Focus();
    if (focus == None || focus == PointerRoot)
        return focus == None ? "nothing" : "the window under the pointer";
    const XErrorsIgnored ignored; // it may go meanwhile
    std::string told = std::to_string(focus) + " '" + Utf8Property(focus, "_NET_WM_NAME") + "'";
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, focus, &attributes))
        return told + " (gone)";
    told += attributes.map_state == IsViewable   ? " (shown"
            : attributes.map_state == IsUnmapped ? " (unmapped"
                                                 : " (in an unmapped window";
    if (attributes.override_redirect)
        told += ", override-redirect";
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, focus, &root, &parent, &children, &count)) {
        if (children)
            XFree(children);
        told += parent == root ? ", top-level" : ", inside " + std::to_string(parent);
    }
    return told + ")";
}

// Counts from the bottom, so a higher number is nearer the top. A window that is not listed gets
// the length of the list and would compare as above all others; check that it is listed first.
long LauncherE2E::StackingIndex(unsigned long window) {
    const auto stack = Longs(DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return std::find(stack.begin(), stack.end(), window) - stack.begin();
}

// Has to be called before the unmapping that Unmapped is to report. XSync makes sure the server
// knows of the request before the test goes on, and it leaves events already received in the
// queue.
void LauncherE2E::FollowUnmaps(unsigned long window) {
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
}

// Takes one matching event out of the queue without waiting, so one unmapping is reported by one
// call. It tells that the window was unmapped at some time since FollowUnmaps, even if it is shown
// again by now.
bool LauncherE2E::Unmapped(unsigned long window) {
    XEvent event;
    return XCheckTypedWindowEvent(display, window, UnmapNotify, &event);
}

// Gives 1 for a normal and 3 for a minimised window, as the window manager notes it, and -1 if the
// property is missing. ClientIn depends on that -1 to tell managed windows from others.
long LauncherE2E::WmState(unsigned long window) {
    const auto state = Longs(window, "WM_STATE", Intern("WM_STATE"));
    return state.empty() ? -1L : static_cast<long>(state[0]);
}

// Counts the launcher's windows a taskbar would show: those the manager lists for its process,
// without the ones marked to be skipped.
long LauncherE2E::TaskEntries() {
    long entries = 0;
    for (unsigned long client : Longs(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto pid = Longs(client, "_NET_WM_PID", XA_CARDINAL);
        if (pid.size() == 1 && static_cast<pid_t>(pid[0]) == launcher &&
            !HasAtom(client, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"))
            ++entries;
    }
    return entries;
}

void LauncherE2E::MinimiseByTheManager() {
    const unsigned long frame = Frame();
    ASSERT_NE(frame, 0u);
    AskWindowManager(display, frame, "WM_CHANGE_STATE", {IconicState});
}

// Opens a window from the test's own connection and makes it the active one. It sets no process id
// property, so the launcher's own windows are not confused with it. It is returned even if an
// expectation fails, and it stays until it is destroyed or the connection closes.
unsigned long LauncherE2E::OtherProgramWindow(std::optional<RECT> place) {
    const RECT at = place.value_or(MakeRect(40, 40, 300, 200));
    const Window other =
        XCreateSimpleWindow(display, DefaultRootWindow(display), at.left, at.top, static_cast<unsigned>(at.Width()),
                            static_cast<unsigned>(at.Height()), 0, 0, WhitePixel(display, 0));
    if (place) {
        XSizeHints hints{};
        // These flags say that the user chose place and size, which window managers usually
        // respect; without `place` the manager is free to put the window where it likes.
        hints.flags = USPosition | USSize;
        hints.x = at.left;
        hints.y = at.top;
        hints.width = at.Width();
        hints.height = at.Height();
        XSetWMNormalHints(display, other, &hints);
    }
    XMapWindow(display, other);
    XFlush(display);
    // The manager must have taken the window over before it can be asked to activate it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto clients = Longs(DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW);
            return std::find(clients.begin(), clients.end(), other) != clients.end();
        },
        std::chrono::seconds(10)));
    // The player clicks it in the taskbar (a request from a pager).
    AskWindowManager(display, other, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == other; }, std::chrono::seconds(10)));
    return other;
}

std::vector<StandInRecord> LauncherE2E::ClickPlayOnUntilTheGameStarts(POINT ok, std::chrono::seconds limit) {
    std::vector<StandInRecord> records;
    auto lastClick = std::chrono::steady_clock::now();
    WaitUntil(
        [&] {
            records = ReadStandInRecords(client);
            if (records.empty() && std::chrono::steady_clock::now() - lastClick > std::chrono::milliseconds(700)) {
                ClickAt(display, ok);
                lastClick = std::chrono::steady_clock::now();
            }
            return !records.empty();
        },
        limit);
    return records;
}

} // namespace testsupport
