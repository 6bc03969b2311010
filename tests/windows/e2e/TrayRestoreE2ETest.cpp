// Minimising into the tray and restoring from it, on an X server of the test's own with a tray host, without and
// with a window manager (openbox), by the tray icon and by a second start: each time the main window comes back
// over its background with every control drawn, as its headless rendering shows it, and has the keyboard. Keys
// typed after any way back (the tray icon, a second start, the manager's restore) reach the control the player
// left them in: the server tree, or a field of the introduction page (with the real web engine).
#include "LauncherE2E.h"

#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/x11/SystemTray.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

using testsupport::Crop;

// The introduction page: a field, and reports to the site of what is typed into it and of each mouse release.
const char* const kFieldPage =
    "<html><body style=\"margin:0;background:#2040C0\">"
    "<input id=\"f\" style=\"position:absolute;left:20px;top:20px;width:300px;height:30px;font-size:20px\">"
    "<script>var f = document.getElementById('f'), ups = 0;"
    "f.addEventListener('input', function () { new Image().src = '/typed/' + f.value; });"
    "document.addEventListener('mouseup', function () { new Image().src = '/up/' + (++ups); });"
    "</script></body></html>";
constexpr uint32_t kPageBlue = 0x2040C0;

class TrayRestoreE2E : public testsupport::LauncherE2E, public ::testing::WithParamInterface<bool> {
protected:
    TrayRestoreE2E() : LauncherE2E(testsupport::kE2EScreen, true) {}
    void SetUp() override { UnderManager() ? SetUpUnderWindowManager() : LauncherE2E::SetUp(); }
    bool UnderManager() const { return GetParam(); }

    // The launcher with the real web engine and the field page as its introduction page, in the tray or on the
    // taskbar when minimised; started, and waited for until the page shows and the rest of the window looks as
    // headless (the list is in and the controls take clicks).
    void StartWithFieldPage(bool minimiseToTray) {
        const std::filesystem::path engine = std::filesystem::path(REAL_WEB_ENGINE_DIR) / "node.dll";
        if (!std::filesystem::exists(engine))
            GTEST_SKIP() << "the web engine library was not built (WebKitGTK missing)";
        site.server().AddStatus("/intro.html", 200, kFieldPage);
        testsupport::ServerListBuilder list = testsupport::OneServerList();
        list.Option("introurl", site.server().Url("/intro.html"));
        ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, minimiseToTray));
        std::filesystem::copy_file(engine, client / "node.dll", std::filesystem::copy_options::overwrite_existing);
        headless = testsupport::RenderMainWindow(list.Text());
        ASSERT_NO_FATAL_FAILURE(StartLauncher());
        const auto pageShown = [&] {
            const auto screen = Screen();
            return screen &&
                   testsupport::NearColour(screen->Row(headless.intro.top + 200)[headless.intro.left + 400], kPageBlue);
        };
        ASSERT_TRUE(testsupport::WaitUntil(pageShown, std::chrono::seconds(90))) << Log();
        const RECT beside = MakeRect(0, 0, headless.intro.left - headless.window.left, headless.window.Height());
        ASSERT_TRUE(WaitForPicture(*Crop(*headless.picture, beside), {headless.window.left, headless.window.top},
                                   "e2e_keys_ready", {.edge = 24}));
    }

    // The page's field holds the keyboard with `typed` in it: a click into the field (after its text), waited for
    // until the page has seen it, then the keys. The clicks take turns at two places: the rounds can be quick, and
    // two clicks at one place within the double-click time would select the field's word.
    void KeyboardToTheField(const std::wstring& typed) {
        testsupport::ClickAt(display, {headless.intro.left + (clicksInPage % 2 ? 280 : 240), headless.intro.top + 35});
        const std::string seen = "/up/" + std::to_string(++clicksInPage);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return site.server().CountRequests(seen) > 0; })) << Log();
        ASSERT_TRUE(FieldTakes(typed)) << PageReports();
    }
    // Types `text` and waits until the field holds all typed so far.
    bool FieldTakes(const std::wstring& text) {
        testsupport::TypeText(display, text);
        fieldText += text;
        const std::string path = "/typed/" + std::string(fieldText.begin(), fieldText.end());
        return testsupport::WaitUntil([&] { return site.server().CountRequests(path) > 0; }, std::chrono::seconds(10));
    }
    // What the page reported so far.
    std::string PageReports() {
        std::string reports = "page reports:";
        for (const testsupport::RequestRecord& request : site.server().Requests())
            if (request.path.starts_with("/typed/") || request.path.starts_with("/up/"))
                reports += " " + request.path;
        return reports;
    }
    // How the launcher goes out of sight and comes back.
    enum class Away { OwnButton, Manager };
    enum class Back { TrayIcon, SecondStart, Manager };
    struct Round {
        const char* name;
        Away away;
        Back back;
    };
    // Takes the launcher away, into the tray when `tray` (else onto the taskbar), and back, until its window has
    // the X keyboard again.
    void AwayAndBack(const Round& round, bool tray) {
        if (round.away == Away::OwnButton)
            testsupport::ClickAt(display, headless.minimise);
        else
            ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
        if (tray) {
            ASSERT_TRUE(testsupport::WaitUntil([&] { return trayHost->DockedIcons().size() == docked + 1; },
                                               std::chrono::seconds(10)))
                << round.name << "\n"
                << Log();
        }
        ASSERT_TRUE(WaitUntilGone(headless.window)) << round.name;
        switch (round.back) {
        case Back::TrayIcon:
            testsupport::ClickAt(display, trayHost->IconCentre(docked));
            break;
        case Back::SecondStart: {
            const int status = StartSecondLauncher();
            EXPECT_TRUE(status != -1 && WIFEXITED(status)) << round.name << ": " << status;
            break;
        }
        case Back::Manager:
            testsupport::AskWindowManager(display, Frame(), "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
            break;
        }
        if (tray)
            ++docked;
        ASSERT_TRUE(
            testsupport::WaitUntil([&] { return KeyboardPlace() == headless.window; }, std::chrono::seconds(10)))
            << round.name << ": the keyboard is on " << FocusTold() << " of "
            << testsupport::ReadFile("/proc/" + std::to_string(testsupport::ClientPid(display, Focus())) + "/comm")
            << ", the active window is " << ActiveWindow() << "; the manager lists " << Titles() << "\n"
            << Output();
    }
    // Each round twice, once with the keyboard in the tree (Down picks the server again after it), once in the
    // page's field (a letter typed after it lands there).
    void WalkRounds(const std::vector<Round>& rounds, bool tray) {
        for (const Round& round : rounds) {
            SCOPED_TRACE(round.name);
            ASSERT_NO_FATAL_FAILURE(KeyboardToTheTree(headless));
            ASSERT_NO_FATAL_FAILURE(AwayAndBack(round, tray));
            testsupport::TypeKeys(display, {}, XK_Down);
            EXPECT_TRUE(TreeShows(headless, *headless.serverPicked, std::string("e2e_keys_tree_after_") + round.name))
                << Log();

            ASSERT_NO_FATAL_FAILURE(KeyboardToTheField(L"a"));
            ASSERT_NO_FATAL_FAILURE(AwayAndBack(round, tray));
            const bool typed = FieldTakes(L"b");
            if (!typed)
                SaveScreen(std::string("e2e_keys_field_after_") + round.name + ".png");
            EXPECT_TRUE(typed) << PageReports() << "\n" << Log();
        }
    }

    testsupport::HeadlessMainWindow headless;
    size_t docked = 0;
    int clicksInPage = 0;
    std::wstring fieldText;
};

TEST_P(TrayRestoreE2E, TheMainWindowComesBackWholeAndFocusedEveryTime) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, true));
    headless = testsupport::RenderMainWindow(list.Text());
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    // The soft edge shows the desktop through its shadow: the border is left out.
    ASSERT_TRUE(WaitForPicture(*headless.picture, {headless.window.left, headless.window.top}, "e2e_tray_before",
                               {.edge = 24}));

    // Twice by the window's own button; under a manager once more by the manager's minimise, which the launcher
    // takes into the tray too.
    std::vector<bool> byTheManager{false, false};
    if (UnderManager())
        byTheManager.push_back(true);
    for (size_t round = 0; round < byTheManager.size(); ++round) {
        const std::string name = "e2e_tray_restored_" + std::to_string(round);
        if (byTheManager[round])
            ASSERT_NO_FATAL_FAILURE(MinimiseByTheManager());
        else
            testsupport::ClickAt(display, headless.minimise);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return trayHost->DockedIcons().size() == round + 1; },
                                           std::chrono::seconds(10)))
            << Log();
        // Gone from the screen, both the main window and its background.
        EXPECT_TRUE(WaitUntilGone(headless.window));
        testsupport::ClickAt(display, trayHost->IconCentre(round));
        ASSERT_TRUE(WaitForPicture(*headless.picture, {headless.window.left, headless.window.top}, name,
                                   {.edge = 24, .slack = 0}));
        EXPECT_TRUE(
            testsupport::WaitUntil([&] { return KeyboardPlace() == headless.window; }, std::chrono::seconds(10)))
            << name << ": the keyboard is elsewhere";
    }
    EXPECT_TRUE(LauncherRunning());
}

// A second start while the launcher sits in the tray restores it as the tray icon does: the first launcher's main
// window comes back whole and with the keyboard, and the second start ends.
TEST_P(TrayRestoreE2E, ASecondStartBringsTheLauncherOutOfTheTray) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, true));
    headless = testsupport::RenderMainWindow(list.Text());
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*headless.picture, {headless.window.left, headless.window.top}, "e2e_tray_second_before",
                               {.edge = 24}));
    testsupport::ClickAt(display, headless.minimise);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return trayHost->DockedIcons().size() == 1; }, std::chrono::seconds(10)))
        << Log();
    ASSERT_TRUE(WaitUntilGone(headless.window));

    const int status = StartSecondLauncher();
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_TRUE(WaitForPicture(*headless.picture, {headless.window.left, headless.window.top}, "e2e_tray_second_start",
                               {.edge = 24, .slack = 0}));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return KeyboardPlace() == headless.window; }, std::chrono::seconds(10)))
        << "the keyboard is elsewhere";
    EXPECT_TRUE(LauncherRunning());
}

// The window's own minimise button leaves the keyboard where the player had it (as a title bar's does), so the
// way back from the tray gives it back there.
TEST_P(TrayRestoreE2E, KeysReachTheTreeAndThePageFieldAfterTheTray) {
    ASSERT_NO_FATAL_FAILURE(StartWithFieldPage(true));
    if (IsSkipped())
        return;
    std::vector<Round> rounds{{"button_tray_icon", Away::OwnButton, Back::TrayIcon},
                              {"button_second_start", Away::OwnButton, Back::SecondStart}};
    if (UnderManager())
        rounds.push_back({"manager_tray_icon", Away::Manager, Back::TrayIcon});
    WalkRounds(rounds, true);
    EXPECT_TRUE(LauncherRunning());
}

// The same on the taskbar: minimised by its own button or by the manager, restored by a second start or by the
// manager.
TEST_P(TrayRestoreE2E, KeysReachTheTreeAndThePageFieldAfterAMinimise) {
    ASSERT_NO_FATAL_FAILURE(StartWithFieldPage(false));
    if (IsSkipped())
        return;
    std::vector<Round> rounds{{"button_second_start", Away::OwnButton, Back::SecondStart}};
    if (UnderManager())
        rounds.push_back({"manager_manager", Away::Manager, Back::Manager});
    WalkRounds(rounds, false);
    EXPECT_TRUE(LauncherRunning());
}

INSTANTIATE_TEST_SUITE_P(Desktops, TrayRestoreE2E, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderOpenbox" : "WithoutManager";
                         });

} // namespace
