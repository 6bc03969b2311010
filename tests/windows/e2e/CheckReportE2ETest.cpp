// The game check as a player reaches it in the launcher program under an X server of the test's own: a server
// picked in the tree, the repair button, the repair choice's game check. The check runs against the loopback
// operator site (its game files in folders that the server lists) and ends with its verdict; the report is
// copied (read back as another program pastes it) and saved through the save-file chooser; the report window on
// the screen is compared with the same window and text rendered headless.
#include "LauncherE2E.h"

#include "core/text/TextConv.h"
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/OfflineCheck.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/WaitUntil.h"
#include "support/x11/PressTimes.h"
#include "support/x11/XInput.h"
#include "ui/SaveFileDlg.h"
#include "windows/ErrorCheckDlg.h"
#include "windows/RepairDlg.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::Crop;
using testsupport::DifferingShare;

// Places of the windows and buttons the test clicks, from the same windows rendered headless.
struct Places {
    RECT mainWindow{};
    std::unique_ptr<gui::Bitmap> mainPicture;
    POINT server{};
    POINT repairButton{};
    SIZE repairSize{};
    POINT gameCheckButton{}; // relative to the repair choice's window
    SIZE reportSize{};
    POINT copyButton{}; // relative to the report window
    POINT saveButton{};
    SIZE chooserSize{};
    POINT chooserSaveButton{}; // relative to the chooser's window
    POINT chooserFirstRow{};   // the middle of the first entry's name, relative to the chooser's window
    int chooserRowHeight = 0;
};

POINT RelativeCentre(CWnd& control, CWnd& window) {
    POINT centre = gui::HeadlessDriver::CentreOf(control);
    RECT r;
    window.GetWindowRect(&r);
    return {centre.x - r.left, centre.y - r.top};
}

SIZE SizeOf(CWnd& window) {
    RECT r;
    window.GetWindowRect(&r);
    return {r.Width(), r.Height()};
}

// A report window of the test process (its own quick check, ended by refused lists) showing `text` with the
// verdict `verdict`, as the launcher's window shows them after the check.
class HeadlessReport {
public:
    HeadlessReport() {
        auto context =
            offline.Context(Utf8ToWide(programDir.path().string()), testsupport::OfflineCheck::RefusedUrl("/list.xml"));
        dialog = std::make_unique<CErrorCheckDlg>(std::move(context));
        dialog->Create(CErrorCheckDlg::kTemplateId);
        dialog->ShowWindow(SW_SHOW);
        testsupport::WaitUntil([&] {
            driver.PumpUntilIdle();
            return dialog->m_BtnCopy.IsWindowEnabled();
        });
    }
    std::unique_ptr<gui::Bitmap> Render(const std::wstring& text, const std::wstring& verdict) {
        dialog->m_Report.SetWindowText(text);
        dialog->m_Report.SendMessage(WM_VSCROLL, SB_BOTTOM);
        dialog->m_Status.SetWindowText(verdict);
        driver.PumpUntilIdle();
        return dialog->Render();
    }

    testsupport::TempDir programDir;
    testsupport::OfflineCheck offline;
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver{testsupport::kE2EScreen};
    std::unique_ptr<CErrorCheckDlg> dialog;
};

Places FindPlaces(const std::string& listText, const std::wstring& serverName) {
    Places places;
    {
        testsupport::HeadlessLauncherWindows windows(listText);
        COrvanceDlg& main = windows.background->m_MainDlg;
        windows.background->GetWindowRect(&places.mainWindow);
        places.mainPicture = Crop(*windows.driver->Screenshot(), places.mainWindow);
        places.server = windows.ServerCentre(serverName);
        places.repairButton = gui::HeadlessDriver::CentreOf(main.m_BtnRepair);
        RegisterRepairDlgTemplate();
        CRepairDlg repair(&main);
        repair.Create(CRepairDlg::kTemplateId, &main);
        windows.driver->PumpUntilIdle();
        places.repairSize = SizeOf(repair);
        places.gameCheckButton = RelativeCentre(repair.m_BtnErrorCheck, repair);
    }
    HeadlessReport report;
    places.reportSize = SizeOf(*report.dialog);
    places.copyButton = RelativeCentre(report.dialog->m_BtnCopy, *report.dialog);
    places.saveButton = RelativeCentre(report.dialog->m_BtnSave, *report.dialog);
    CSaveFileDlg chooser(L"txt", L"x.txt", L"*.txt|*.txt||");
    chooser.Create(CSaveFileDlg::kTemplateId);
    places.chooserSize = SizeOf(chooser);
    places.chooserSaveButton = RelativeCentre(*chooser.GetDlgItem(IDOK), chooser);
    CTreeCtrl& entries = chooser.m_ListEntries;
    RECT row{}, window{};
    entries.GetItemRect(entries.GetRootItem(), &row, TRUE);
    entries.ClientToScreen(&row);
    chooser.GetWindowRect(&window);
    places.chooserFirstRow = {row.left + 12 - window.left, (row.top + row.bottom) / 2 - window.top};
    places.chooserRowHeight = entries.GetItemHeight();
    return places;
}

POINT At(const RECT& window, POINT relative) {
    return {window.left + relative.x, window.top + relative.y};
}

using CheckReportE2E = testsupport::LauncherE2E;

TEST_F(CheckReportE2E, GameCheckFromTheRepairChoiceShowsItsReportWhichCopiesAndSaves) {
    site.server().AddFile("/client/UpdateInfo.XML",
                          testsupport::OperatorSite::UpdateInfoText("1", testsupport::Md5Text("Game.exe 1 0\n")));
    // The game's files lie two folders deep on a server that lists folders, as Apache or Python's http.server
    // do: the check asks for each folder's own address too, and gets a redirect and the folder's listing.
    const std::pair<std::string, std::string> gameFiles[] = {{"/Resource3D/Setting/a.txt", "setting a"},
                                                             {"/VKR_Data/Map/b.txt", "map b"}};
    std::string fullList;
    for (const auto& [path, bytes] : gameFiles) {
        fullList += path + "," + std::to_string(bytes.size()) + "," + testsupport::Md5Text(bytes) + ",1\r\n";
        site.server().AddFile("/client" + path, bytes);
    }
    site.server().AddFile("/client/full.txt", fullList);
    for (const char* folder : {"/Resource3D", "/Resource3D/Setting", "/VKR_Data", "/VKR_Data/Map"})
        site.server().AddFolder("/client" + std::string(folder), testsupport::HttpTestServer::FolderAnswer::Listing);
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .GroupsXml(R"(<group id="1" expand="true"><name>电信区</name></group>)")
        .Address("dx1", "127.0.0.1:7000")
        .OfficialUpInfo(site.server().Url("/client/UpdateInfo.XML"))
        // The check reads the update information's address from the list's configuration.
        .Option("officialupinfo", site.server().Url("/client/UpdateInfo.XML"))
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}, {"groupid", "1"}});
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    const Places places = FindPlaces(list.Text(), L"龙腾一区");
    // The save-file chooser opens in the player's home folder.
    fs::create_directories(dir / "home");
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
    ASSERT_TRUE(WaitForPicture(*places.mainPicture, {places.mainWindow.left, places.mainWindow.top},
                               "e2e_check_main_window", {.edge = 24, .slack = 0}));
    // Until the start's update is done the main window's controls are off and clicks on them are lost.
    ASSERT_TRUE(StartsUpdateDone()) << Output() << Log();

    // The server, the repair button, the game check of the repair choice, each click once the window it goes to
    // is on the screen.
    // The skinned message box: 364 x 164, its OK button (the only one) at the layout's place, 94 x 28.
    constexpr SIZE kBox{364, 164};
    const POINT boxOk{238 + 47, 112 + 14};
    testsupport::ClickAt(display, places.server);
    testsupport::ClickAt(display, places.repairButton);
    const auto repair = WaitForWindow(places.repairSize, std::chrono::seconds(30));
    ASSERT_TRUE(repair) << Output() << Log() << LauncherStacks();
    testsupport::ClickAt(display, At(*repair, places.gameCheckButton));
    const std::optional<RECT> report = WaitForWindow(places.reportSize, std::chrono::seconds(30));
    if (!report)
        SaveScreen("e2e_no_report.png");
    ASSERT_TRUE(report) << Output() << Log() << LauncherStacks();

    // The verdict comes in the skinned box over the report window (its picture centred across, twice the room
    // above as below); once it is closed, copy works. Until then the copy button is disabled.
    const POINT okButton{report->left + (report->Width() - kBox.cx) / 2 + boxOk.x,
                         report->top + (report->Height() - kBox.cy) * 2 / 3 + boxOk.y};
    const std::wstring verdicts[] = {CErrorCheckDlg::VerdictText(Passed), CErrorCheckDlg::VerdictText(Exception),
                                     CErrorCheckDlg::VerdictText(NetworkUnstable),
                                     CErrorCheckDlg::VerdictText(CompletedWithProblems)};
    std::wstring copied, verdict;
    bool boxSeen = false;
    const bool finished = testsupport::WaitUntil(
        [&] {
            if (!boxSeen)
                if (auto screen = Screen(); screen && ShownWindow(kBox)) {
                    Save(*screen, "e2e_check_verdict_box.png");
                    boxSeen = true;
                }
            // OK only once the box was seen: a click before could close a box that came up since the look.
            if (boxSeen)
                testsupport::ClickAt(display, okButton);
            testsupport::ClickAt(display, At(*report, places.copyButton));
            copied = Utf8ToWide(testsupport::ReadClipboard(display, "UTF8_STRING").first);
            for (const std::wstring& text : verdicts)
                if (copied.find(text) != std::wstring::npos)
                    verdict = text;
            if (verdict.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return !verdict.empty();
        },
        std::chrono::seconds(120));
    SaveScreen("e2e_check_report_screen.png");
    ASSERT_TRUE(finished) << Log();
    EXPECT_TRUE(boxSeen) << "the verdict was shown in a box";
    // The report is the check's: its server, the list from the site, the verdict at the end.
    EXPECT_NE(copied.find(L"上次选择的服: [101]"), std::wstring::npos);
    EXPECT_NE(copied.find(L"列表检测正常: "), std::wstring::npos);
    EXPECT_EQ(copied.substr(copied.size() - verdict.size() - 2), verdict + L"\r\n");
    // The game resources: every file arrived, no folder is named, and the download point passed.
    const size_t resourcesFrom = copied.find(L"正在检测游戏资源...");
    const size_t resourcesTo = copied.find(L"检测游戏资源结束");
    ASSERT_LT(resourcesFrom, resourcesTo) << WideToUtf8(copied);
    std::wstring resources = copied.substr(resourcesFrom, resourcesTo - resourcesFrom);
    resources = std::regex_replace(resources, std::wregex(L"\\[[0-9:]{8}\\]"), L"");
    resources = std::regex_replace(resources, std::wregex(L"#CS#[^#]*#CE#"), L"<url>");
    EXPECT_EQ(resources, L"正在检测游戏资源...\r\n"
                         L"full.txt下载OK: <url>\r\n"
                         L"检测游戏资源下载点: <url>\r\n"
                         L"将跳过Mpk的下载！\r\n"
                         L"散文件下载OK: /Resource3D/Setting/a.txt\r\n"
                         L"散文件下载OK: /VKR_Data/Map/b.txt\r\n"
                         L"检测游戏资源下载点OK: <url>\r\n");

    // The window on the screen, compared with the same window and text rendered headless.
    {
        HeadlessReport headless;
        const auto expected = headless.Render(copied, verdict);
        // Waited for: the window repaints where the verdict's box was a moment after the box went.
        double share = 1;
        testsupport::WaitUntil(
            [&] {
                const auto screen = Screen();
                if (!screen)
                    return false;
                const auto shown = Crop(*screen, *report);
                Save(*shown, "e2e_check_report.png");
                share = DifferingShare(*shown, *expected, 2);
                return share < 0.02;
            },
            std::chrono::seconds(10));
        Save(*expected, "e2e_check_report_headless.png");
        EXPECT_LT(share, 0.02) << "differing share " << share;
    }

    // Save: the chooser proposes "游戏检查报告.txt" in the home folder; a double click on a folder there enters it,
    // and its save button writes the report into that folder. The folder's name sorts before any other, hidden
    // ones too, so it is the first row after "..", whatever else the libraries the launcher loads put into home
    // while the test runs.
    const fs::path home = dir / "home";
    const fs::path saved = home / "!reports" / "游戏检查报告.txt";
    fs::create_directories(saved.parent_path());
    testsupport::ClickAt(display, At(*report, places.saveButton));
    const auto chooser = WaitForWindow(places.chooserSize, std::chrono::seconds(30));
    ASSERT_TRUE(chooser) << Log();
    // Mapped first, painted a moment later: the picture is kept once the chooser shows its content.
    testsupport::WaitUntil(
        [&] {
            auto screen = Screen();
            if (!screen)
                return false;
            auto shown = Crop(*screen, *chooser);
            const uint32_t corner = shown->Row(2)[2] & 0xFFFFFF;
            Save(*shown, "e2e_save_chooser.png");
            return corner != 0;
        },
        std::chrono::seconds(30));
    const POINT first = At(*chooser, places.chooserFirstRow);
    testsupport::PressTimes presses(xvfb->Display());
    ASSERT_TRUE(testsupport::DoubleClickDelivered(display, presses, {first.x, first.y + places.chooserRowHeight}, 120));
    testsupport::ClickAt(display, At(*chooser, places.chooserSaveButton));
    const auto homeListing = [&] {
        std::string names = "the home folder holds:";
        for (const fs::directory_entry& entry : fs::directory_iterator(home))
            names += " " + entry.path().filename().string() + (entry.is_directory() ? "/" : "");
        return names;
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(saved); }, std::chrono::seconds(30)))
        << homeListing() << "\n"
        << Log();
    EXPECT_EQ(testsupport::ReadFile(saved), WideToGb18030(copied));

    // The report read by keys after a click into it, then by its vertical scroll bar: each gesture is played on
    // the same report rendered headless too, and the view on the screen shows what that view shows.
    HeadlessReport headless;
    headless.Render(copied, verdict);
    CRichEditCtrl& headlessView = headless.dialog->m_Report;
    RECT headlessWindow, viewOnHeadless;
    headless.dialog->GetWindowRect(&headlessWindow);
    headlessView.GetWindowRect(&viewOnHeadless);
    const POINT offset{report->left - headlessWindow.left, report->top - headlessWindow.top};
    const RECT view = MakeRect(viewOnHeadless.left + offset.x, viewOnHeadless.top + offset.y, viewOnHeadless.Width(),
                               viewOnHeadless.Height());
    const auto viewShowsAsHeadless = [&](const std::string& name) {
        headless.driver.PumpUntilIdle();
        const auto expected = Crop(*headless.driver.Screenshot(), viewOnHeadless);
        std::unique_ptr<gui::Bitmap> shown;
        const bool same = testsupport::WaitUntil(
            [&] {
                const auto screen = Screen();
                return screen && DifferingShare(*(shown = Crop(*screen, view)), *expected, 2) < 0.02;
            },
            std::chrono::seconds(10));
        if (!same && shown) {
            Save(*shown, name + ".png");
            Save(*expected, name + "_headless.png");
        }
        return same;
    };
    const auto click = [&](POINT at) {
        headless.driver.Click({at.x - offset.x, at.y - offset.y});
        testsupport::ClickAt(display, at);
    };
    const auto key = [&](UINT virtualKey, unsigned long keySym, bool ctrl) {
        if (ctrl)
            headless.driver.PressKey(virtualKey, {VK_CONTROL});
        else
            headless.driver.PressKey(virtualKey);
        if (ctrl)
            testsupport::TypeKeys(display, {XK_Control_L}, keySym);
        else
            testsupport::TypeKeys(display, {}, keySym);
    };
    // A point of the view's scroll bar on the screen.
    const auto onBar = [&](const RECT& part) {
        POINT at{(part.left + part.right) / 2, (part.top + part.bottom) / 2};
        headlessView.ClientToScreen(&at);
        return POINT{at.x + offset.x, at.y + offset.y};
    };
    ASSERT_GT(headlessView.GetFirstVisibleLine(), 0) << "the report is longer than its view";
    click({view.left + 80, view.top + 40});
    key(VK_HOME, XK_Home, true);
    EXPECT_EQ(headlessView.GetFirstVisibleLine(), 0);
    EXPECT_TRUE(viewShowsAsHeadless("e2e_report_ctrl_home"));
    key(VK_NEXT, XK_Next, false);
    EXPECT_GT(headlessView.GetFirstVisibleLine(), 0);
    EXPECT_TRUE(viewShowsAsHeadless("e2e_report_page_down"));
    key(VK_END, XK_End, true);
    const int last = headlessView.GetFirstVisibleLine();
    EXPECT_TRUE(viewShowsAsHeadless("e2e_report_ctrl_end"));
    // The thumb dragged to the top, then the down arrow twice.
    const POINT thumb = onBar(headlessView.LaidOutBar(true).Thumb());
    headless.driver.Drag({thumb.x - offset.x, thumb.y - offset.y}, {thumb.x - offset.x, view.top - 100 - offset.y});
    testsupport::DragFromTo(display, thumb, {thumb.x, view.top - 100});
    EXPECT_EQ(headlessView.GetFirstVisibleLine(), 0);
    EXPECT_TRUE(viewShowsAsHeadless("e2e_report_thumb_to_top"));
    const POINT downArrow = onBar(headlessView.LaidOutBar(true).Arrow(false));
    click(downArrow);
    click(downArrow);
    EXPECT_EQ(headlessView.GetFirstVisibleLine(), 2);
    EXPECT_TRUE(viewShowsAsHeadless("e2e_report_arrow_down"));
    SaveScreen("e2e_report_scrolled_by_its_bar.png");
    // And back to the end by the bar: the thumb to the bottom.
    const POINT thumbNow = onBar(headlessView.LaidOutBar(true).Thumb());
    headless.driver.Drag({thumbNow.x - offset.x, thumbNow.y - offset.y},
                         {thumbNow.x - offset.x, view.bottom + 100 - offset.y});
    testsupport::DragFromTo(display, thumbNow, {thumbNow.x, view.bottom + 100});
    EXPECT_EQ(headlessView.GetFirstVisibleLine(), last);
    EXPECT_TRUE(viewShowsAsHeadless("e2e_report_thumb_to_end"));
}

} // namespace
