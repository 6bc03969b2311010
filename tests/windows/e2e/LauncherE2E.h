#pragma once
// What the end-to-end tests of the launcher's windows share: the real launcher program set up in a sandbox client
// folder with its settings attached (and a list from a loopback operator site), an Xvfb of the test's own, input
// through XTest, and pictures of the screen compared with the same windows rendered headless in the test process.
#include "core/settings/UpdateSetting.h"
#include "platform/gui/canvas/Bitmap.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/OperatorSite.h"
#include "support/SandboxEnv.h"
#include "support/ServerListFixture.h"
#include "support/StandInGame.h"
#include "support/TempDir.h"
#include "support/x11/TestTrayHost.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "windows/DefaultSkin.h"
#include "windows/MainBgWnd.h"
#include "windows/e2e/ScreenCompare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct _XDisplay;

namespace testsupport {

constexpr SIZE kE2EScreen{1280, 800};

// Changes a test makes to the launcher's settings before they are attached.
using AdjustSettings = std::function<void(CUpdateSetting&)>;

// The settings document: "Vudazezore.exe" as the launcher's own name, "Game.exe" as the game, then the test's
// changes.
std::string LauncherSettingsText(const AdjustSettings& adjust = {});

// A list of one open server, "龙腾一区" (id 101) in group "电信区", with group id 3 and agent id 12.
ServerListBuilder OneServerList();

// The built-in skin's main window layout with the recent and favourites buttons and the pop-ups' corner placed,
// which the built-in skin leaves out; the middle of the favourites button in the main window, and the size of the
// favourites pop-up it opens.
std::string MainLayoutWithFavouritesButton();
constexpr POINT kFavouritesButton{234 + 28, 83 + 11};
constexpr SIZE kFavouritesPopupSize{240, 420};

// The launcher's background and main window rendered headless in the test process on a screen of `screen`, with
// the list shown as the launcher shows it after loading it (skin, templates and a program folder of its own for
// the time); `mainLayout`, when given, in place of the built-in skin's main window layout.
class HeadlessLauncherWindows {
public:
    explicit HeadlessLauncherWindows(const std::string& listText, SIZE screen = kE2EScreen,
                                     const std::string& mainLayout = {});
    ~HeadlessLauncherWindows();
    // The screen point in the middle of the server's name in the tree; (0, 0) when the tree does not show it.
    POINT ServerCentre(const std::wstring& serverName);
    COrvanceDlg& Main() { return background->m_MainDlg; }
    RECT WindowRect();

    DefaultSkin skin;
    TempDir programDir;
    std::wstring savedProgramFolder;
    std::unique_ptr<gui::HeadlessDriver> driver;
    std::unique_ptr<CMainBgWnd> background;
};

// The main window as the launcher renders it headless with `listText` on a screen of `screen`: its place and
// picture, its minimise button's centre and the introduction view's place; the points around it where neither the
// background nor the main window is as much as half opaque (without a compositor the desktop shows there), and
// the points inside the main window it leaves wholly transparent (its key colour, where the background shows
// through); the tree's place, and the tree with the server `serverName` picked by a click, then with its group
// picked by Up; the middle of its register button.
struct HeadlessMainWindow {
    RECT window{};
    std::unique_ptr<gui::Bitmap> picture;
    POINT minimise{};
    POINT registerButton{};
    RECT intro{};
    std::vector<POINT> around;
    std::vector<POINT> keyed;
    RECT tree{};
    POINT server{};
    std::unique_ptr<gui::Bitmap> serverPicked, groupPicked;

    // The same window moved by (dx, dy) on the screen, as a drag or a manager takes it: every place moves along.
    void MoveBy(int dx, int dy);
};
HeadlessMainWindow RenderMainWindow(const std::string& listText, SIZE screen = kE2EScreen,
                                    const std::wstring& serverName = L"龙腾一区");

// The drop-down list a headless window shows now (none: an empty place): where it is and the middle of a row.
struct ShownDropList {
    RECT place{};
    int rowHeight = 0;
    POINT Row(int row) const {
        return {place.left + place.Width() / 2, place.top + 1 + row * rowHeight + rowHeight / 2};
    }
};
ShownDropList FindShownDropList();

// A skinned message box as the launcher shows it, rendered headless on a screen of `screen`: over a window at
// `ownerRect`, or without an owner when that is empty. Where it is, where its OK button is, and its picture.
struct RenderedBox {
    RECT area{};
    POINT ok{};
    std::unique_ptr<gui::Bitmap> picture;
};
RenderedBox RenderMsgBox(const std::wstring& text, const RECT& ownerRect, SIZE screen = kE2EScreen);

// The top left corner of a window of `size` centred over `owner`.
POINT CentredOver(const RECT& owner, SIZE size);

// The OK button of the "play on?" box the launcher shows before a start when the list names no Extra servers, over
// a main window at `window`: the box's 364 x 164 picture centred across, twice the room above as below, OK
// (94 x 28) at the layout's place.
POINT PlayOnBoxOk(const RECT& window);

// How a picture is looked for on the screen.
struct PictureMatch {
    double tolerance = 0.02; // the share of differing pixels that still counts as the same picture
    int edge = 2;            // pixels along the border left out (a window's soft edge)
    int slack = 4;           // pixels either way of the place to try (a centred window may be a pixel off)
    std::chrono::milliseconds limit = std::chrono::seconds(30);
    // The difference in a channel that still counts as the same colour: a little, for font rendering; less where a
    // dark skin must not pass for an area that is not drawn yet (black).
    int colour = 48;
};

// Each test gets an Xvfb with a screen of `screen` (and a tray host on it when asked) and a connection to it; a
// test is skipped when the machine has no Xvfb.
class LauncherE2E : public ::testing::Test {
protected:
    explicit LauncherE2E(SIZE screen = kE2EScreen, bool withTray = false);
    // The X server outlives everything that talks to it: the launcher and the stand-in games end and the
    // connection closes first, then the tray host goes, then the server.
    ~LauncherE2E() override;
    void SetUp() override;
    // SetUp with a window manager (openbox, in `manager`) running on the test's X server before the launcher starts;
    // skips the test when openbox is not installed, fails it when openbox does not start.
    void SetUpUnderWindowManager();

    // Writes the launcher program to `program` with the settings (and the built-in list `config`, when given)
    // attached by ypktool, executable.
    void AttachLauncher(const std::filesystem::path& program, const AdjustSettings& adjust,
                        const std::filesystem::path& config = {});
    // The launcher in the client folder with its list: the client counts as installed (the game's settings file
    // and the real web engine library there, else a placeholder), the settings name the list on the site, which publishes it naming this
    // very build (version and MD5), so the launcher does not replace itself.
    void InstallLauncher(ServerListBuilder& list, bool minimiseToTray = true, const AdjustSettings& adjust = {});
    // Names a page of the site as the list's introduction page: one colour, the one the skin shows where the view
    // is, so that the main window with the real engine looks as it renders headless (where no engine draws).
    // With `held`, the page is answered only once it is ready: the view shows its loading page meanwhile.
    void AddPlainIntroPage(ServerListBuilder& list, std::shared_future<void> held = {});
    // An operator's skin folder beside the launcher: the built-in skin's layout files, the main window's from
    // MainLayoutWithFavouritesButton.
    void InstallSkinWithFavouritesButton();
    // Starts `program` (the client's launcher when empty) on the test's X server with the arguments and the
    // environment variables given.
    void StartLauncher(const std::vector<std::string>& args = {},
                       const std::vector<std::pair<std::string, std::string>>& env = {},
                       const std::filesystem::path& program = {});
    bool LauncherRunning() const;
    // Ends the test's launcher at once (SIGKILL), so that the test can start it again.
    void StopLauncher();
    // Installs the launcher with `list` (OneServerList() when none is given), minimising into the tray or onto
    // the taskbar, renders its main window headless into `main` and starts it with its desktop reports on
    // (LAUNCHER_DEBUG: the "desktop:" lines of its output). Returns once the list from the site is in: it follows the
    // built-in one a moment after the window shows and the tree is built anew then (with the same servers, so the
    // screen does not tell), and a click before that is lost. `beforeStart`, when given, runs with the rendered main
    // window just before the launcher starts.
    void StartWithList(HeadlessMainWindow& main, bool minimiseToTray,
                       std::optional<ServerListBuilder> list = std::nullopt,
                       const std::function<void(const HeadlessMainWindow&)>& beforeStart = {});
    // The main window shows as its headless rendering (the soft edge, where the desktop shows through, left out),
    // standing over its background: the two windows at its place. Failures of the test when it does not.
    bool ShowsWhole(const HeadlessMainWindow& main, const std::string& name);
    // How many window manager changes the launcher has reported in its desktop reports.
    size_t ManagerChangesSeen() const;
    // Starts the client's launcher a second time while the first runs (with the environment variables given) and
    // waits up to 20 s for the second to end; its wait status, -1 when it did not end. The first stays the test's
    // launcher.
    int StartSecondLauncher(const std::vector<std::pair<std::string, std::string>>& env = {});
    // True (and the launcher forgotten) once it has ended; its wait status in `status`.
    bool LauncherEnded(int* status = nullptr);

    std::unique_ptr<gui::Bitmap> Screen();
    // Keeps a picture in $LAUNCHER_GUI_SNAPSHOTS (else the test folder).
    void Save(const gui::Bitmap& picture, const std::string& name);
    void SaveScreen(const std::string& name);
    // What the launcher wrote to its output and its log.
    std::string Output() const;
    std::string Log() const;
    // Where each thread of the running launcher is now (gdb's backtraces), told for a failure where the launcher
    // may have stopped answering.
    std::string LauncherStacks();

    // The place and size on the screen of the X window that has the keyboard; empty when no window has it.
    RECT KeyboardPlace();
    // The first shown top-level window of that size, if any; waited for up to `limit`.
    std::optional<ShownTopLevel> ShownTopLevelOfSize(SIZE size);
    std::optional<RECT> ShownWindow(SIZE size);
    // How many shown top-level windows stand exactly at `place` (a background and the main window over it: two),
    // and their X windows, bottom first. A manager's frame larger than the window it holds (a title bar, borders)
    // stands where that window is.
    long WindowsAt(const RECT& place);
    std::vector<unsigned long> XWindowsAt(const RECT& place);
    // The window a manager's frame holds: the first one inside it with a WM_STATE (`top` itself when it has one); 0
    // for none.
    unsigned long ClientIn(unsigned long top);
    // Waits up to 10 s until no window shows at `place` (the main window and its background are gone).
    bool WaitUntilGone(const RECT& place);
    std::optional<RECT> WaitForWindow(SIZE size, std::chrono::milliseconds limit);
    // Waits until the screen shows `reference` at `at` (within the match's slack); keeps the screen as `name`.png
    // and the reference as `name`_headless.png. A failure of the test when it never does.
    bool WaitForPicture(const gui::Bitmap& reference, POINT at, const std::string& name, PictureMatch match = {});
    // The best share of differing pixels of `reference` against the screen a few pixels either way of `at`.
    static double BestShareAround(const gui::Bitmap& screen, const gui::Bitmap& reference, POINT at,
                                  const PictureMatch& match);
    // Waits until a picture of the screen passes `check`, which says what it found in `found`; keeps the last
    // picture as `name`. A failure of the test when it never does.
    bool WaitForScreen(const std::string& name, const std::function<bool(const gui::Bitmap&, std::string&)>& check);
    // Gives the root window a plain colour, which no black pixel passes for, and returns the screen showing it. The
    // colour is a background picture named on the root as xsetroot names it (_XSETROOT_ID), which compositing
    // managers paint as the desktop: a compositor started later shows the same colour.
    std::unique_ptr<gui::Bitmap> PlainDesktop();

    // The server tree of the main window (rendered headless in `main`) shows `expected`, waited for up to 10 s:
    // within a third of what tells the tree with the server picked from the tree with its group picked.
    bool TreeShows(const HeadlessMainWindow& main, const gui::Bitmap& expected, const std::string& name);
    // Gives the tree the keyboard with the server's group picked: a click on the server, then Up.
    void KeyboardToTheTree(const HeadlessMainWindow& main);

    // What the window manager and the X server tell of the launcher's windows. A property's 32-bit values of
    // `type` (an atom such as XA_WINDOW); a UTF-8 text property; whether an atom list holds `atom`.
    unsigned long Intern(const char* name);
    std::vector<unsigned long> Longs(unsigned long window, const char* property, unsigned long type);
    std::string Utf8Property(unsigned long window, const char* property);
    bool HasAtom(unsigned long window, const char* property, const char* atom);
    // The window a window is transient for (WM_TRANSIENT_FOR); 0 for none.
    unsigned long TransientFor(unsigned long window);
    // The test's launcher's windows the manager lists (by their _NET_WM_PID), bottom of the stack first (in the order
    // they came where the manager keeps no stacking list).
    std::vector<unsigned long> LauncherClients();
    bool Listed(unsigned long window);
    // Escape typed into a listed dialog closes it: true once the manager no longer lists it. Typed again while it
    // stays: a key can come before the dialog has the keyboard, and a loaded machine once lost a first one.
    bool EscapeCloses(unsigned long dialog);
    // The launcher's frame (its background window, transient for nothing, with the main window inside it) once the
    // manager lists it, and the main window shown inside it (a child of the frame's X window); 0 before.
    unsigned long Frame();
    unsigned long MainDialog();
    // The bottom child window of `window`; 0 when it has none.
    unsigned long FirstChild(unsigned long window);
    // The launcher's window with this title, once the manager lists it.
    unsigned long ClientNamed(const std::wstring& title);
    // The launcher's listed windows with their titles, owners, child windows, map and WM_STATE, to tell what is there
    // when a test fails.
    std::string Titles();
    // Waits until the start's update has put its progress away (the launcher started with LAUNCHER_DEBUG=1): while it
    // shows, the main window's controls are off and a click on them is lost, as the player sees.
    bool StartsUpdateDone();
    // The main window rendered headless on this X server's desktop: its monitors, panels and pointer as they are
    // now, so that the first place is the one the launcher picks in its work area.
    HeadlessMainWindow RenderOnThisDesktop(const std::string& listText);
    unsigned long ActiveWindow();
    unsigned long Focus();
    // The window that has the keyboard, told for a failure: its number, title, whether it shows, and the window it
    // lies in.
    std::string FocusTold();
    // A window's place in _NET_CLIENT_LIST_STACKING (higher is nearer the top).
    long StackingIndex(unsigned long window);
    // A window's WM_STATE (NormalState, IconicState); -1 when it has none.
    long WmState(unsigned long window);
    // Starts to follow a window's unmaps; Unmapped then tells whether one came since (each is told once), however
    // soon the window was mapped again.
    void FollowUnmaps(unsigned long window);
    bool Unmapped(unsigned long window);
    // The launcher's entries in a taskbar: its windows the manager lists (_NET_CLIENT_LIST) that are not kept out of
    // the taskbar (_NET_WM_STATE_SKIP_TASKBAR). A window transient for another counts too: icewm's and fluxbox's
    // taskbars show those.
    long TaskEntries();
    // The taskbar minimises the frame (WM_CHANGE_STATE to IconicState, as a pager asks it).
    void MinimiseByTheManager();
    // Another program's ordinary window, shown and given the keyboard by the manager; at `place` when one is given
    // (as the player put it there: WM_NORMAL_HINTS with a user's position and size), else a small one at the top
    // left.
    unsigned long OtherProgramWindow(std::optional<RECT> place = std::nullopt);

    // Clicks OK of the "play on?" box every 700 ms until the stand-in game of the client records a start or
    // `limit` passes; its records. A click before the box is up lands on the main window's background.
    std::vector<StandInRecord> ClickPlayOnUntilTheGameStarts(POINT ok, std::chrono::seconds limit);

    std::unique_ptr<Xvfb> xvfb;
    std::unique_ptr<TestTrayHost> trayHost;
    std::unique_ptr<TestWindowManager> manager;
    TempDir dir;
    SandboxEnv sandbox;
    OperatorSite site;
    std::filesystem::path client = dir / "client";
    const SIZE screenSize;
    const bool withTray;
    pid_t launcher = 0;
    _XDisplay* display = nullptr;
};

} // namespace testsupport
