// Double clicks and quick clicks on the launcher's main window as the X server delivers them (XTest button events
// on an Xvfb of the test's own, under openbox, with a tray host): a double click on a server's name starts the
// game only when its two clicks come within the double-click time, a double click on a group folds and unfolds
// it, and a click whose press and release come together on the window's background leaves no move running.
#include "LauncherE2E.h"

#include "support/WaitUntil.h"
#include "support/x11/PressTimes.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/Xvfb.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

using testsupport::Crop;

const std::wstring kGroup = L"电信区";
const std::wstring kServer = L"龙腾二区";

class QuickClicksE2E : public testsupport::LauncherE2E {
protected:
    QuickClicksE2E() : LauncherE2E(testsupport::kE2EScreen, true) {}
    void SetUp() override { SetUpUnderWindowManager(); }

    // The list of two servers in one open group, whose start asks the site for its update information.
    testsupport::ServerListBuilder List() {
        testsupport::ServerListBuilder list;
        list.Version("20261214")
            .Option("groupid", "demo")
            .GroupsXml(R"(<group id="1" expand="true" fcolor="00FF00" hcolor="FFFF00"><name>电信区</name></group>)")
            .Address("dx1", "127.0.0.1:7000")
            .OfficialUpInfo(site.server().Url("/client/UpdateInfo.XML"))
            .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}, {"groupid", "1"}})
            .Server("龙腾二区", {{"id", "102"}, {"realareaid", "1002"}, {"ip", "dx1"}, {"groupid", "1"}});
        return list;
    }

    bool TreeShows(const gui::Bitmap& picture, const std::string& name, double tolerance) {
        return WaitForPicture(picture, {tree.left, tree.top}, name,
                              {.tolerance = tolerance, .edge = 2, .slack = 0, .limit = std::chrono::seconds(10)});
    }
    void MovePointer(POINT to) { testsupport::MovePointer(display, to); }
    // A double click the X server delivered as one (see testsupport::DoubleClickDelivered).
    bool DoubleClickDelivered(POINT at, unsigned gapMs) {
        if (!presses)
            presses = std::make_unique<testsupport::PressTimes>(xvfb->Display());
        return testsupport::DoubleClickDelivered(display, *presses, at, gapMs);
    }

    RECT window{};
    RECT tree{};
    std::unique_ptr<testsupport::PressTimes> presses;
};

TEST_F(QuickClicksE2E, ADoubleClickStartsTheServerWithinTheDoubleClickTimeAndFoldsAGroup) {
    ASSERT_TRUE(testsupport::InstallStandInGame(client / "Game.exe"));
    const std::string installedList = "Game.exe 1 0123456789ABCDEF0123456789ABCDEF\n";
    testsupport::WriteFile(client / "vkr_ver.dat", installedList);
    site.server().AddFile("/client/UpdateInfo.XML",
                          testsupport::OperatorSite::UpdateInfoText("1", testsupport::Md5Text(installedList)));
    testsupport::ServerListBuilder list = List();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));

    // What the tree shows after each step, from the same windows headless, the pointer where the player's is.
    POINT group{}, server{};
    std::unique_ptr<gui::Bitmap> main, folded, unfolded, selected, mainSelected;
    {
        testsupport::HeadlessLauncherWindows windows(list.Text());
        CGdipTreeCtrl& control = windows.Main().m_TreeSvrList;
        window = windows.WindowRect();
        control.GetWindowRect(&tree);
        server = windows.ServerCentre(kServer);
        for (HTREEITEM item = control.GetRootItem(); item; item = control.GetNextSiblingItem(item))
            if (control.GetItemText(item) == kGroup) {
                RECT text;
                control.GetItemRect(item, &text, TRUE);
                group = {(text.left + text.right) / 2, (text.top + text.bottom) / 2};
                control.ClientToScreen(&group);
            }
        ASSERT_NE(group.x, 0);
        ASSERT_NE(server.x, 0);
        gui::HeadlessDriver& driver = *windows.driver;
        main = Crop(*driver.Screenshot(), window);
        driver.DoubleClick(group);
        folded = Crop(*driver.Screenshot(), tree);
        driver.DoubleClick(group);
        unfolded = Crop(*driver.Screenshot(), tree);
        driver.Click(server);
        selected = Crop(*driver.Screenshot(), tree);
        driver.MoveMouse({0, 0});
        mainSelected = Crop(*driver.Screenshot(), window);
    }
    // Folded and unfolded differ in two rows of text only: the match must tell them apart.
    const double apart = testsupport::DifferingShare(*folded, *unfolded, 2);
    ASSERT_GT(apart, 0.0);

    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*main, {window.left, window.top}, "e2e_quick_main", {.edge = 24})) << Log();

    // A double click on the group folds it; another unfolds it.
    ASSERT_TRUE(DoubleClickDelivered(group, 100));
    EXPECT_TRUE(TreeShows(*folded, "e2e_quick_folded", apart / 3));
    ASSERT_TRUE(DoubleClickDelivered(group, 100));
    EXPECT_TRUE(TreeShows(*unfolded, "e2e_quick_unfolded", apart / 3));

    // Two clicks 700 ms apart only select the server.
    const auto starts = [&] { return site.server().CountRequests("/client/UpdateInfo.XML"); };
    const int before = starts();
    testsupport::DoubleClickAt(display, server, 700);
    EXPECT_TRUE(TreeShows(*selected, "e2e_quick_selected", 0.02));
    EXPECT_FALSE(testsupport::WaitUntil([&] { return starts() > before; }, std::chrono::milliseconds(1500)))
        << "two clicks 700 ms apart started the game";

    // Quicker ones start it: the play-on box's OK, the game, the tray; the tray icon brings the window back.
    size_t games = 0, docks = 0;
    for (const unsigned gap : {50u, 250u, 450u}) {
        const std::string name = "e2e_quick_" + std::to_string(gap) + "ms";
        const int asked = starts();
        ASSERT_TRUE(DoubleClickDelivered(server, gap));
        if (!testsupport::WaitUntil([&] { return starts() > asked; }, std::chrono::seconds(10)))
            SaveScreen(name + "_no_start.png");
        ASSERT_GT(starts(), asked) << "a double click " << gap << " ms apart started nothing\n" << Log();
        std::vector<testsupport::StandInRecord> records;
        auto lastClick = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const bool started = testsupport::WaitUntil(
            [&] {
                records = testsupport::ReadStandInRecords(client);
                if (records.size() <= games &&
                    std::chrono::steady_clock::now() - lastClick > std::chrono::milliseconds(700)) {
                    testsupport::ClickAt(display, testsupport::PlayOnBoxOk(window));
                    lastClick = std::chrono::steady_clock::now();
                }
                return records.size() > games;
            },
            std::chrono::seconds(30));
        if (!started)
            SaveScreen(name + "_no_game.png");
        ASSERT_TRUE(started) << gap << " ms\n" << Log();
        games = records.size();
        ASSERT_TRUE(
            testsupport::WaitUntil([&] { return trayHost->DockedIcons().size() > docks; }, std::chrono::seconds(10)))
            << Log();
        testsupport::ClickAt(display, trayHost->IconCentre(docks++));
        ASSERT_TRUE(WaitForPicture(*mainSelected, {window.left, window.top}, name + "_back", {.edge = 24})) << Log();
    }
    EXPECT_TRUE(LauncherRunning());
}

TEST_F(QuickClicksE2E, AQuickClickOnTheBackgroundLeavesNoMoveAndADragStillMoves) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, false));
    std::unique_ptr<gui::Bitmap> main;
    {
        testsupport::HeadlessLauncherWindows windows(list.Text());
        window = windows.WindowRect();
        main = Crop(*windows.driver->Screenshot(), window);
    }
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*main, {window.left, window.top}, "e2e_quick_drag_before", {.edge = 24})) << Log();
    const long together = WindowsAt(window);
    ASSERT_GE(together, 1) << "the main window with its background";

    // Press and release in one go on the title area of the background (what a touchpad's tap sends), then the
    // pointer moves on with no button held: neither window moves, every time.
    const POINT grip{window.left + 600, window.top + 40};
    for (int round = 0; round < 3; ++round) {
        testsupport::ClickAt(display, grip);
        // The hand moves on a moment later, once the launcher has taken the click.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        MovePointer({grip.x + 80 + round * 10, grip.y + 60});
        MovePointer({grip.x + 120, grip.y + 90 + round * 10});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(WindowsAt(window), together) << "moved after quick click " << round;
        if (HasFailure()) {
            SaveScreen("e2e_quick_drag_moved.png");
            break;
        }
    }

    // A real drag moves both, and the move ends with the release.
    testsupport::DragFromTo(display, grip, {grip.x + 60, grip.y + 50});
    const RECT dropped = MakeRect(window.left + 60, window.top + 50, window.Width(), window.Height());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return WindowsAt(dropped) == together; }, std::chrono::seconds(10)));
    MovePointer({grip.x + 200, grip.y + 150});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(WindowsAt(dropped), together);
    SaveScreen("e2e_quick_drag_after.png");
}

} // namespace
