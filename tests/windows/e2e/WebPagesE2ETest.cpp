// The launcher program with the real web engine on an X server of the test's own (Xvfb), driven only through
// X input: the introduction view shows the operator's page from the loopback site and takes the keys typed from
// the start, and the favourites pop-up opens at the main window's right edge and keeps to it while the player
// drags the main window; a page's boxes, keys and the clipboard in the views; a page's javascript: links, its right
// click and Ctrl chords.
#include "LauncherE2E.h"

#include "core/text/TextConv.h"
#include "support/LoopbackPorts.h"
#include "support/WaitUntil.h"
#include "support/x11/SystemTray.h"
#include "support/x11/TestClipboardOwner.h"
#include "support/x11/TestInputMethod.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

// Key symbols only (no Xlib), after gtest's headers.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::NearColour;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The default skin: the main window's size and the introduction view.
constexpr SIZE kMainSize{920, 600};
constexpr RECT kIntroView{320, 80, 320 + 564, 80 + 328};
// The box a page's alert, confirm or prompt opens.
constexpr SIZE kPageBoxSize{400, 178};
// The introduction page's colours.
constexpr uint32_t kPageBlue = 0x2040C0;
constexpr uint32_t kPageRed = 0xE02020;

class WebPagesE2E : public testsupport::LauncherE2E {
protected:
    WebPagesE2E() : LauncherE2E({1600, 1000}) {}

    void SetUp() override {
        if (!fs::exists(fs::path(REAL_WEB_ENGINE_DIR) / "node.dll"))
            GTEST_SKIP() << "the web engine library was not built (WebKitGTK missing)";
        LauncherE2E::SetUp();
    }

    // The launcher with the web engine beside it.
    void InstallWithEngine(testsupport::ServerListBuilder& list) {
        fs::create_directories(client / "data");
        ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, false));
        fs::copy_file(fs::path(REAL_WEB_ENGINE_DIR) / "node.dll", client / "node.dll",
                      fs::copy_options::overwrite_existing);
    }
    // A list of one server, "龙腾一区" (id 101), with the introduction page's addresses (';'-separated) and the
    // pop-up's contact page when given.
    static testsupport::ServerListBuilder IntroList(const std::string& introUrl, const std::string& contactUrl = {}) {
        testsupport::ServerListBuilder list;
        list.Version("20261214").Option("groupid", "demo").Option("introurl", introUrl);
        if (!contactUrl.empty())
            list.Option("wndcontactus", contactUrl);
        list.Address("dx1", "127.0.0.1:7000").Server("龙腾一区", {{"id", "101"}, {"realareaid", "101"}, {"ip", "dx1"}});
        return list;
    }
    // Whether the main window shows `colour` at `at` in its introduction view; `main` becomes its place.
    bool IntroShows(std::optional<RECT>& main, uint32_t colour, POINT at = {400, 200}) {
        main = ShownWindow(kMainSize);
        auto screen = main ? Screen() : nullptr;
        return screen &&
               NearColour(screen->Row(main->top + kIntroView.top + at.y)[main->left + kIntroView.left + at.x], colour);
    }
    // Whether the page reported `what` (it asks the site for /answer/<what>).
    bool Reported(const std::string& what) {
        for (const testsupport::RequestRecord& request : site.server().Requests())
            if (request.path == "/answer/" + what)
                return true;
        return false;
    }
    // The last value the page reported under `key`; empty when none.
    std::string LastReport(const std::string& key) {
        std::string value;
        const std::string head = "/answer/" + key + "/";
        for (const testsupport::RequestRecord& request : site.server().Requests())
            if (request.path.starts_with(head))
                value = request.path.substr(head.size());
        return value;
    }
    // The launcher's page box, when one is shown.
    std::optional<testsupport::ShownTopLevel> PageBox() { return ShownTopLevelOfSize(kPageBoxSize); }
    // The paths the site was asked for, the launcher's output and its log.
    std::string Story() {
        std::string requests = "requests:";
        for (const testsupport::RequestRecord& request : site.server().Requests())
            requests += " " + request.path;
        return requests + "\n" + Output() + Log();
    }
};

TEST_F(WebPagesE2E, IntroductionPageAndFavouritesPopupBesideTheDraggedMainWindow) {
    // The operator's introduction page: blue with a red block in its top left corner.
    site.server().AddStatus("/intro.html", 200,
                            "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:0;background:#2040C0\">"
                            "<div style=\"width:200px;height:120px;background:#E02020\"></div>"
                            "<p style=\"color:white;font-size:24px\">欢迎来到龙腾服务器</p></body></html>");
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        // Nothing listens on the first address's port: it fails to load.
        .Option("introurl", "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/intro.html;" +
                                site.server().Url("/intro.html"))
        .Address("dx1", "127.0.0.1:7000")
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}});
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(InstallSkinWithFavouritesButton());
    WriteFile(client / "data" / "favorite.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><item name=\"Dragon\" url=\"http://127.0.0.1/a\"/>"
              "<item name=\"Phoenix\" url=\"http://127.0.0.1/b\"/></root>");

    ASSERT_NO_FATAL_FAILURE(StartLauncher());

    // The first address fails and the view goes on to the second: the page shows in the view.
    std::optional<RECT> main;
    std::unique_ptr<gui::Bitmap> screen;
    const auto introShown = [&] {
        main = ShownWindow(kMainSize);
        screen = main ? Screen() : nullptr;
        if (!screen)
            return false;
        const int left = main->left + kIntroView.left, top = main->top + kIntroView.top;
        return NearColour(screen->Row(top + 20)[left + 20], kPageRed) &&
               NearColour(screen->Row(top + 200)[left + 400], kPageBlue);
    };
    const bool shown = testsupport::WaitUntil(introShown, std::chrono::seconds(90));
    if (screen)
        Save(*screen, "e2e_intro_page.png");
    ASSERT_TRUE(shown) << Story();

    // The favourites button opens the pop-up at the main window's right edge.
    std::optional<RECT> popup;
    const auto popupBeside = [&] {
        main = ShownWindow(kMainSize);
        popup = ShownWindow(testsupport::kFavouritesPopupSize);
        return main && popup && popup->left == main->right && popup->top == main->top;
    };
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        testsupport::ClickAt(
            display, {main->left + testsupport::kFavouritesButton.x, main->top + testsupport::kFavouritesButton.y});
        opened = testsupport::WaitUntil(popupBeside, std::chrono::seconds(3));
    }
    SaveScreen("e2e_favourites_popup.png");
    ASSERT_TRUE(opened) << Story();
    EXPECT_NE(ReadFile(client / "data" / "favorite.html").find("WebCmd('Phoenix', 'http://127.0.0.1/b')"),
              std::string::npos);

    // The player drags the main window by its background; the pop-up keeps to its edge.
    const RECT before = *main;
    const POINT grip{before.left + 500, before.top + 40};
    const POINT drop{grip.x - 260, grip.y + 120};
    testsupport::DragFromTo(display, grip, drop);
    const bool followed = testsupport::WaitUntil(
        [&] { return popupBeside() && main->left == before.left - 260 && main->top == before.top + 120; },
        std::chrono::seconds(10));
    SaveScreen("e2e_favourites_popup_dragged.png");
    EXPECT_TRUE(followed) << "main at " << (main ? main->left : -1) << "," << (main ? main->top : -1) << ", pop-up at "
                          << (popup ? popup->left : -1) << "," << (popup ? popup->top : -1) << "\n"
                          << Story();
}

// The launcher's own views under the real engine, reached by the player's clicks: a page in the introduction view
// whose link opens a data: page in a new window, and a page in the pop-up web dialog (the contact button) whose
// script goes to a data: page. The introduction view stays on its page, and the launcher's log names each
// refusal.
TEST_F(WebPagesE2E, TheMainWindowsViewAndThePopUpDialogRefuseAddressesThatAreNotWebAddresses) {
    site.server().AddStatus("/intro.html", 200,
                            "<html><body style=\"margin:0;background:#2040C0\"><a target=\"_blank\" "
                            "href=\"data:text/html,<body style='background:red'>\" style=\"display:block;width:200px;"
                            "height:120px;background:#E02020\">go</a></body></html>");
    site.server().AddStatus("/contact.html", 200,
                            "<html><body style=\"background:#2040C0\"><script>window.addEventListener('load', "
                            "function () { setTimeout(function () { location.href = 'data:text/html,x'; }, 0); });"
                            "</script></body></html>");
    testsupport::ServerListBuilder list =
        IntroList(site.server().Url("/intro.html"), site.server().Url("/contact.html"));
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));

    std::optional<RECT> main;
    const auto pageShown = [&] { return IntroShows(main, kPageRed, {100, 60}) && IntroShows(main, kPageBlue); };
    ASSERT_TRUE(testsupport::WaitUntil(pageShown, std::chrono::seconds(90))) << Story();
    const std::string intro = "on the page " + site.server().Url("/intro.html");
    testsupport::ClickAt(display, {main->left + kIntroView.left + 100, main->top + kIntroView.top + 60});
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        return Log().find("a new window for a \"data:\" address " + intro) != std::string::npos;
    })) << Story();
    EXPECT_TRUE(pageShown()) << "the introduction view left its page";

    // The contact button opens the pop-up web dialog on the page whose script goes to a data: address.
    constexpr POINT kContactButton{748, 428};
    const std::string contact = "on the page " + site.server().Url("/contact.html");
    const auto refusedInPopUp = [&] {
        return Log().find("a navigation to a \"data:\" address " + contact) != std::string::npos;
    };
    ASSERT_TRUE(StartsUpdateDone()) << Story(); // the contact button is off until then
    testsupport::ClickAt(display, {main->left + kContactButton.x, main->top + kContactButton.y});
    EXPECT_TRUE(testsupport::WaitUntil(refusedInPopUp, std::chrono::seconds(60))) << Story();
    SaveScreen("e2e_refusals.png");
}

// The pop-up web dialog over the main window under a window manager (openbox), which keeps it over the main window:
// whatever the player did to the main window meanwhile (dragged it by its caption, went to another program by
// Alt+Tab and came back, clicked it), the dialog's close button closes it at the first click.
class PopUpOverTheMainWindowE2E : public WebPagesE2E {
protected:
    void SetUp() override {
        if (!fs::exists(fs::path(REAL_WEB_ENGINE_DIR) / "node.dll"))
            GTEST_SKIP() << "the web engine library was not built (WebKitGTK missing)";
        SetUpUnderWindowManager();
    }
};

TEST_F(PopUpOverTheMainWindowE2E, ItsCloseButtonClosesItWhateverMovedOrRaisedTheMainWindow) {
    site.server().AddStatus("/intro.html", 200, "<html><body style=\"margin:0;background:#2040C0\"></body></html>");
    site.server().AddStatus("/contact.html", 200, "<html><body style=\"background:#E02020\"></body></html>");
    testsupport::ServerListBuilder list =
        IntroList(site.server().Url("/intro.html"), site.server().Url("/contact.html"));
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
    std::optional<RECT> main;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return IntroShows(main, kPageBlue); }, std::chrono::seconds(90)))
        << (main ? "the main window shows" : "no main window on the screen") << "; " << Story() << LauncherStacks();
    ASSERT_TRUE(StartsUpdateDone()) << Story(); // the contact button is off until then

    // A point of the main window's caption, away from the dialog, which opens centred across it.
    constexpr POINT kCaption{100, 40};
    constexpr POINT kContactButton{748, 428};
    const std::function<void()> moveOrRaise[] = {
        // Dragged by its caption: the main window moves, the dialog stays where it is.
        [&] {
            const POINT from{main->left + kCaption.x, main->top + kCaption.y};
            testsupport::DragFromTo(display, from, {from.x + 120, from.y + 60});
            ASSERT_TRUE(testsupport::WaitUntil([&] {
                return (main = ShownWindow(kMainSize)) && main->left == from.x - kCaption.x + 120;
            })) << "the main window did not move; "
                << Story();
        },
        // To another program and back by the manager's Alt+Tab.
        [&] {
            const unsigned long other = OtherProgramWindow();
            // Alt stays down while Tab goes through the manager's window list, which shows until Alt comes up.
            const size_t shownBefore = testsupport::ShownTopLevels(display).size();
            testsupport::HoldKey(display, XK_Alt_L);
            testsupport::TypeKeys(display, {}, XK_Tab);
            EXPECT_TRUE(testsupport::WaitUntil([&] {
                return testsupport::ShownTopLevels(display).size() > shownBefore;
            })) << "the manager shows no window list";
            testsupport::ReleaseKey(display, XK_Alt_L);
            ASSERT_TRUE(testsupport::WaitUntil([&] { return ActiveWindow() != other && ActiveWindow() != 0; }))
                << "Alt+Tab did not go back to the launcher; " << Story();
        },
        // A click on the main window's caption, which raises it.
        [&] {
            testsupport::ClickAt(display, {main->left + kCaption.x, main->top + kCaption.y});
        },
    };
    int round = 0;
    for (const auto& before : moveOrRaise) {
        SCOPED_TRACE("round " + std::to_string(++round));
        const int contactLoads = site.server().CountRequests("/contact.html");
        const std::vector<RECT> shownBefore = testsupport::ShownTopLevelWindows(display);
        testsupport::ClickAt(display, {main->left + kContactButton.x, main->top + kContactButton.y});
        std::optional<RECT> popup;
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                for (const RECT& shown : testsupport::ShownTopLevelWindows(display))
                    if (std::find(shownBefore.begin(), shownBefore.end(), shown) == shownBefore.end() &&
                        shown.Width() > 100)
                        popup = shown;
                return popup.has_value() && site.server().CountRequests("/contact.html") > contactLoads;
            },
            std::chrono::seconds(60)))
            << Story();
        ASSERT_NO_FATAL_FAILURE(before());
        SaveScreen("e2e_popup_over_the_main_window_" + std::to_string(round) + ".png");
        // The close button, at the dialog's top right corner.
        testsupport::ClickAt(display, {popup->right - 26, popup->top + 24});
        ASSERT_TRUE(WaitUntilGone(*popup)) << "the dialog stays after a click on its close button; " << Story();
    }
}

// The pop-up web dialog iconified alone by the manager's own key (icewm's Alt+F9, the same key bound to fvwm's
// Iconify as a player binds it): listed nowhere (it keeps out of the taskbar and the pager) over a main window that
// takes no input while it runs, it is shown again at once over the main window, and its close button closes it.
class PopUpIconifiedAloneE2E : public WebPagesE2E,
                               public ::testing::WithParamInterface<testsupport::WindowManagerKind> {
protected:
    void SetUp() override {
        if (!fs::exists(fs::path(REAL_WEB_ENGINE_DIR) / "node.dll"))
            GTEST_SKIP() << "the web engine library was not built (WebKitGTK missing)";
        if (!testsupport::TestWindowManager::Installed(GetParam()))
            GTEST_SKIP() << testsupport::NameOf(GetParam()) << " is not installed (package "
                         << testsupport::PackageOf(GetParam()) << ")";
        LauncherE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        manager = std::make_unique<testsupport::TestWindowManager>(xvfb->Display(), GetParam());
        ASSERT_TRUE(manager->Running()) << testsupport::NameOf(GetParam()) << " did not start\n" << manager->Output();
    }
};

TEST_P(PopUpIconifiedAloneE2E, ItComesBackOverTheMainWindowAndItsCloseButtonClosesIt) {
    constexpr long kNormalState = 1; // ICCCM's WM_STATE of a shown window
    site.server().AddStatus("/intro.html", 200, "<html><body style=\"margin:0;background:#2040C0\"></body></html>");
    site.server().AddStatus("/contact.html", 200, "<html><body style=\"background:#E02020\"></body></html>");
    testsupport::ServerListBuilder list =
        IntroList(site.server().Url("/intro.html"), site.server().Url("/contact.html"));
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
    // The main window where its background window (the launcher's frame) is: a manager's frame around it may have a
    // title bar (fvwm's).
    std::optional<RECT> main;
    const auto introShows = [&] {
        const unsigned long frame = Frame();
        main = frame ? std::optional<RECT>(testsupport::PlaceOnScreen(display, frame)) : std::nullopt;
        auto screen = main ? Screen() : nullptr;
        return screen && main->Width() == kMainSize.cx &&
               NearColour(screen->Row(main->top + kIntroView.top + 200)[main->left + kIntroView.left + 400], kPageBlue);
    };
    ASSERT_TRUE(testsupport::WaitUntil(introShows, std::chrono::seconds(90)))
        << (main ? "the main window shows" : "no main window on the screen") << "; " << Story() << LauncherStacks();
    ASSERT_TRUE(StartsUpdateDone()) << Story(); // the contact button is off until then

    constexpr POINT kContactButton{748, 428};
    testsupport::ClickAt(display, {main->left + kContactButton.x, main->top + kContactButton.y});
    // The pop-up: the launcher's window the manager lists over its frame, once its page is in.
    unsigned long popup = 0;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            for (unsigned long client : LauncherClients())
                if (TransientFor(client) != 0 && testsupport::PlaceOnScreen(display, client).Width() > 100)
                    popup = client;
            return popup != 0 && site.server().CountRequests("/contact.html") > 0;
        },
        std::chrono::seconds(60)))
        << Titles() << Story();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Focus() == popup; }, std::chrono::seconds(10)))
        << "the pop-up does not have the keyboard: it is on " << FocusTold();
    const RECT place = testsupport::PlaceOnScreen(display, popup);

    // The manager's iconify unmaps the pop-up: the test sees its unmap, however soon the pop-up is back.
    FollowUnmaps(popup);
    testsupport::TypeKeys(display, {XK_Alt_L}, XK_F9);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Unmapped(popup); }, std::chrono::seconds(30)))
        << "the manager did not iconify the pop-up; WM_STATE " << WmState(popup) << "; " << Story();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return WmState(popup) == kNormalState && WindowsAt(place) > 0; },
                                       std::chrono::seconds(30)))
        << "the pop-up is not shown again: WM_STATE " << WmState(popup) << "; " << Story();
    SaveScreen(std::string("e2e_popup_back_under_") + testsupport::NameOf(GetParam()) + ".png");

    // Its close button, at the dialog's top right corner, closes it.
    testsupport::ClickAt(display, {place.right - 26, place.top + 24});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !Listed(popup); }, std::chrono::seconds(10)))
        << "the pop-up stays after a click on its close button; " << Titles() << Story();
}

INSTANTIATE_TEST_SUITE_P(Managers, PopUpIconifiedAloneE2E,
                         ::testing::Values(testsupport::WindowManagerKind::Fvwm, testsupport::WindowManagerKind::IceWM),
                         [](const ::testing::TestParamInfo<testsupport::WindowManagerKind>& info) {
                             return std::string(testsupport::NameOf(info.param));
                         });

// How the test's pages tell the site what happened: /answer/<key>/<value>, a text as its code points in hex.
constexpr char kReportScript[] =
    "<script>function report(k, v) { new Image().src = '/answer/' + k + '/' + v; }"
    "function hex(s) { return Array.from(s).map(function (c) { return c.codePointAt(0).toString(16); }).join('-'); }"
    "</script>";

std::string Hex(const std::wstring& text) {
    std::string hex;
    for (wchar_t c : text) {
        char digits[12];
        std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(c));
        hex += (hex.empty() ? "" : "-") + std::string(digits);
    }
    return hex;
}

// A page's alert, confirm and prompt in the introduction view come up as the launcher's box above the main window
// and are answered by the player's keys and clicks; the page gets each answer. A page that then opens boxes in a
// loop is stopped by the player at its second box, and the view goes on showing the page.
TEST_F(WebPagesE2E, PageBoxesAreAnsweredByThePlayerAndALoopOfThemIsStopped) {
    site.server().AddStatus("/boxes.html", 200,
                            std::string("<html><head><meta charset=\"utf-8\">") + kReportScript +
                                "</head><body style=\"margin:0;background:#2040C0\"><script>"
                                "function run() {"
                                " alert('欢迎来到龙腾服务器'); report('alert1', 'ok');"
                                " alert('第二个消息'); report('alert2', 'ok');"
                                " report('confirm1', confirm('确定吗？'));"
                                " report('confirm2', confirm('再次确定？'));"
                                " report('prompt', hex(String(prompt('你的名字', ''))));"
                                " location.href = '/loop.html'; }"
                                "window.addEventListener('load', function () { setTimeout(run, 300); });"
                                "</script></body></html>");
    site.server().AddStatus("/loop.html", 200,
                            std::string("<html><head><meta charset=\"utf-8\">") + kReportScript +
                                "</head><body style=\"margin:0;background:#2040C0\"><script>"
                                "function run() { var i = 0; for (; i < 40; i++) alert('第' + i + '个');"
                                " document.body.style.background = '#E02020'; report('loop', i); }"
                                "window.addEventListener('load', function () { setTimeout(run, 300); });"
                                "</script></body></html>");
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .Option("introurl", site.server().Url("/boxes.html"))
        .Address("dx1", "127.0.0.1:7000")
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}});
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    const std::optional<RECT> main = WaitForWindow(kMainSize, std::chrono::seconds(60));
    ASSERT_TRUE(main) << Story();

    // Each box: wait for it and for its keyboard (a player's eyes wait for both), answer it, wait until it is gone.
    // The page's next box may come up in its place at once: that is another window.
    const auto answer = [&](const char* name, const std::function<void(const RECT&)>& act) {
        SCOPED_TRACE(name);
        std::optional<testsupport::ShownTopLevel> box;
        const bool shown =
            testsupport::WaitUntil([&] { return (box = PageBox()).has_value(); }, std::chrono::seconds(20)) &&
            testsupport::WaitUntil([&] { return KeyboardPlace() == box->place; }, std::chrono::seconds(10));
        if (!shown)
            SaveScreen("e2e_page_box_missing.png");
        ASSERT_TRUE(shown) << (box ? "the box did not take the keyboard\n" : "no box\n") << Story();
        act(box->place);
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                const std::optional<testsupport::ShownTopLevel> now = PageBox();
                return !now || now->window != box->window;
            },
            std::chrono::seconds(10)))
            << Story();
    };
    // Does `act`, waits until the screen's `area` shows its effect (typed text, a tick), and keeps the screen for a
    // person to look at.
    const auto actAndSave = [&](const RECT& area, const std::function<void()>& act, const std::string& name) {
        const std::unique_ptr<gui::Bitmap> before = Screen();
        ASSERT_TRUE(before);
        act();
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] {
                const std::unique_ptr<gui::Bitmap> now = Screen();
                return now && testsupport::DifferingShare(*testsupport::Crop(*now, area),
                                                          *testsupport::Crop(*before, area), 0) > 0;
            },
            std::chrono::seconds(10)))
            << name << ": nothing changed on the screen";
        SaveScreen(name);
    };
    // OK stands at the box's lower right (an alert's only button) or left of Cancel.
    const auto okOfAlert = [](const RECT& box) { return POINT{box.right - 57, box.bottom - 23}; };
    const auto enter = [&](const RECT&) { testsupport::TypeKeys(display, {}, XK_Return); };

    ASSERT_NO_FATAL_FAILURE(answer("the first alert, by Enter", [&](const RECT&) {
        SaveScreen("e2e_page_alert.png");
        testsupport::TypeKeys(display, {}, XK_Return);
    }));
    ASSERT_NO_FATAL_FAILURE(
        answer("the second, by a click", [&](const RECT& box) { testsupport::ClickAt(display, okOfAlert(box)); }));
    ASSERT_NO_FATAL_FAILURE(answer("a confirm taken", enter));
    ASSERT_NO_FATAL_FAILURE(
        answer("a confirm refused", [&](const RECT&) { testsupport::TypeKeys(display, {}, XK_Escape); }));
    ASSERT_NO_FATAL_FAILURE(answer("a prompt with Chinese text", [&](const RECT& box) {
        // The field's text beyond its first character (the caret blinks at its start).
        const RECT typed{box.left + 40, box.bottom - 94, box.right - 20, box.bottom - 74};
        actAndSave(
            typed, [&] { testsupport::TypeText(display, L"龙腾玩家"); }, "e2e_page_prompt.png");
        testsupport::TypeKeys(display, {}, XK_Return);
    }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("prompt/" + Hex(L"龙腾玩家")); })) << Story();
    EXPECT_TRUE(Reported("alert1/ok"));
    EXPECT_TRUE(Reported("alert2/ok"));
    EXPECT_TRUE(Reported("confirm1/true"));
    EXPECT_TRUE(Reported("confirm2/false"));

    // The loop: its first box answered, at its second the player asks for no more boxes from the page.
    ASSERT_NO_FATAL_FAILURE(answer("the loop's first box", enter));
    ASSERT_NO_FATAL_FAILURE(answer("the loop's second box, stopped", [&](const RECT& box) {
        const POINT stop{box.left + 24, box.bottom - 56};
        actAndSave(
            {stop.x - 7, stop.y - 7, stop.x + 7, stop.y + 7}, [&] { testsupport::ClickAt(display, stop); },
            "e2e_page_box_stop.png");
        testsupport::TypeKeys(display, {}, XK_Return);
    }));
    // The rest are answered at once; the page goes on and draws.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("loop/40"); })) << Story();
    const auto pageRed = [&] {
        auto screen = Screen();
        return screen &&
               NearColour(screen->Row(main->top + kIntroView.top + 100)[main->left + kIntroView.left + 100], kPageRed);
    };
    EXPECT_TRUE(testsupport::WaitUntil(pageRed)) << Story();
    EXPECT_FALSE(PageBox());
    EXPECT_EQ(Log().find("stopped answering"), std::string::npos) << Log();
}

// Keys and the clipboard in a page of the introduction view and of the pop-up web dialog: Chinese text pasted
// from another program's CLIPBOARD by Ctrl+V and Shift+Insert, the page's text copied by Ctrl+A and Ctrl+C for
// another program to read, and Home, End and Page Down moving the page.
TEST_F(WebPagesE2E, KeysAndTheClipboardInTheIntroductionViewAndThePopUpDialog) {
    site.server().AddStatus(
        "/keys.html", 200,
        std::string("<html><head><meta charset=\"utf-8\">") + kReportScript +
            "</head><body style=\"margin:0;background:#2040C0;height:3000px\">"
            "<input id=\"f\" style=\"position:absolute;left:20px;top:20px;width:300px;"
            "height:30px;font-size:20px\">"
            "<p style=\"position:absolute;left:20px;top:80px;color:white;font-size:24px\">"
            "欢迎来到龙腾服务器</p><script>"
            "var f = document.getElementById('f');"
            "f.addEventListener('input', function () { report('field', hex(f.value)); });"
            "var ups = 0; document.addEventListener('mouseup', function () { report('up', ++ups); });"
            "var t; window.addEventListener('scroll', function () { clearTimeout(t);"
            " t = setTimeout(function () { report('scroll', Math.round(scrollY)); }, 150); });"
            "</script></body></html>");
    site.server().AddStatus("/contact.html", 200,
                            std::string("<html><head><meta charset=\"utf-8\">") + kReportScript +
                                "</head><body style=\"margin:0\"><textarea id=\"f\" style=\"position:fixed;"
                                "left:0;top:0;width:100%;height:100%;font-size:20px\"></textarea><script>"
                                "var f = document.getElementById('f');"
                                "f.value = new Array(200).join('一行\\n');"
                                "f.addEventListener('input', function () {"
                                " report('pasted', f.value.split('你好世界').length - 1); });"
                                "var t; f.addEventListener('scroll', function () { clearTimeout(t);"
                                " t = setTimeout(function () { report('top', Math.round(f.scrollTop)); }, 150); });"
                                "</script></body></html>");
    testsupport::ServerListBuilder list =
        IntroList(site.server().Url("/keys.html"), site.server().Url("/contact.html"));
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
    std::optional<RECT> main;
    const auto pageShown = [&] { return IntroShows(main, kPageBlue, {400, 250}); };
    ASSERT_TRUE(testsupport::WaitUntil(pageShown, std::chrono::seconds(90))) << Story();
    const auto inView = [&](int x, int y) {
        return POINT{main->left + kIntroView.left + x, main->top + kIntroView.top + y};
    };
    // A click in the page, waited for until the page has seen it (keys typed after it must not overtake it).
    int clicks = 0;
    const auto clickInPage = [&](int x, int y, unsigned button) {
        testsupport::ClickAt(display, inView(x, y), button);
        const std::string seen = std::to_string(++clicks);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return LastReport("up") == seen; })) << Story();
    };

    // The page moves by keys.
    ASSERT_NO_FATAL_FAILURE(clickInPage(400, 250, 1));
    const auto scrolledTo = [&](const std::function<bool(int)>& where) {
        return testsupport::WaitUntil([&] {
            const std::string last = LastReport("scroll");
            return !last.empty() && where(std::stoi(last));
        });
    };
    testsupport::TypeKeys(display, {}, XK_End);
    EXPECT_TRUE(scrolledTo([](int y) { return y > 2000; })) << Story();
    testsupport::TypeKeys(display, {}, XK_Home);
    EXPECT_TRUE(scrolledTo([](int y) { return y == 0; })) << Story();
    testsupport::TypeKeys(display, {}, XK_Next);
    EXPECT_TRUE(scrolledTo([](int y) { return y > 100 && y < 1000; })) << Story();
    testsupport::TypeKeys(display, {}, XK_Home);
    EXPECT_TRUE(scrolledTo([](int y) { return y == 0; })) << Story();

    // Copy the page's text: another program reads it from CLIPBOARD.
    testsupport::TypeKeys(display, {XK_Control_L}, XK_a);
    testsupport::TypeKeys(display, {XK_Control_L}, XK_c);
    std::string copied;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        copied = testsupport::ReadClipboard(display, "UTF8_STRING").first;
        return copied.find("欢迎来到龙腾服务器") != std::string::npos;
    })) << copied
        << "\n"
        << Story();
    // The selection reads: drawn in the launcher's selection colour.
    const auto selectionShown = [&] {
        auto screen = Screen();
        if (!screen)
            return false;
        for (int y = 80; y < 130; ++y)
            for (int x = 20; x < 300; ++x)
                if (NearColour(screen->Row(inView(x, y).y)[inView(x, y).x], 0x1F5FAF, 12))
                    return true;
        return false;
    };
    EXPECT_TRUE(testsupport::WaitUntil(selectionShown)) << Story();
    SaveScreen("e2e_page_selection.png");

    // The middle button pastes the primary selection (the page's selected text) into the field.
    const std::string welcome = Hex(L"欢迎来到龙腾服务器");
    ASSERT_NO_FATAL_FAILURE(clickInPage(280, 35, 2));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return LastReport("field").find(welcome) != std::string::npos; }))
        << LastReport("field") << "\n"
        << Story();

    // Paste from another program into the page's field.
    const std::wstring pasted = L"你好世界";
    {
        testsupport::TestClipboardOwner owner(xvfb->Display(), WideToUtf8(pasted));
        ASSERT_TRUE(owner.Owns());
        ASSERT_NO_FATAL_FAILURE(clickInPage(100, 35, 1));
        testsupport::TypeKeys(display, {XK_Control_L}, XK_v);
        const auto fieldHas = [&](const std::wstring& text) {
            return testsupport::WaitUntil([&] { return LastReport("field").find(Hex(text)) != std::string::npos; });
        };
        EXPECT_TRUE(fieldHas(pasted)) << Story();
        testsupport::TypeKeys(display, {XK_Shift_L}, XK_Insert);
        EXPECT_TRUE(fieldHas(pasted + pasted)) << Story();
    }

    // The pop-up web dialog (the contact button): paste into its page's field, and Page Down moves it.
    constexpr POINT kContactButton{748, 428};
    ASSERT_TRUE(StartsUpdateDone()) << Story(); // the contact button is off until then
    testsupport::ClickAt(display, {main->left + kContactButton.x, main->top + kContactButton.y});
    std::optional<RECT> popup;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            for (const RECT& shown : testsupport::ShownTopLevelWindows(display))
                if (shown != *main && shown.Width() > 100)
                    popup = shown;
            return popup.has_value() && site.server().CountRequests("/contact.html") > 0;
        },
        std::chrono::seconds(60)))
        << Story();
    {
        testsupport::TestClipboardOwner owner(xvfb->Display(), WideToUtf8(pasted));
        ASSERT_TRUE(owner.Owns());
        const bool pastedInPopup = testsupport::WaitUntil(
            [&] {
                testsupport::ClickAt(display, {(popup->left + popup->right) / 2, (popup->top + popup->bottom) / 2});
                testsupport::TypeKeys(display, {XK_Control_L}, XK_Home);
                testsupport::TypeKeys(display, {XK_Control_L}, XK_v);
                return testsupport::WaitUntil([&] { return !LastReport("pasted").empty(); }, std::chrono::seconds(3));
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(pastedInPopup) << Story();
        const int before = std::stoi(LastReport("pasted"));
        testsupport::TypeKeys(display, {XK_Shift_L}, XK_Insert);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return LastReport("pasted") == std::to_string(before + 1); }))
            << Story();
    }
    testsupport::TypeKeys(display, {}, XK_Next);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        const std::string top = LastReport("top");
        return !top.empty() && std::stoi(top) > 50;
    })) << Story();
    SaveScreen("e2e_popup_keys.png");
}

// The player starts the launcher and types at once, without a click: the main window gave the keyboard to the
// introduction view, so the keys reach the field the page focused.
TEST_F(WebPagesE2E, KeysTypedWithoutAClickReachTheIntroductionPage) {
    site.server().AddStatus("/intro.html", 200,
                            "<html><body style=\"margin:0;background:#2040C0\"><input autofocus oninput=\"new "
                            "Image().src = '/typed/' + encodeURIComponent(this.value)\"></body></html>");
    testsupport::ServerListBuilder list = IntroList(site.server().Url("/intro.html"));
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    std::optional<RECT> main;
    const auto pageShown = [&] { return IntroShows(main, kPageBlue); };
    ASSERT_TRUE(testsupport::WaitUntil(pageShown, std::chrono::seconds(90))) << Story();

    testsupport::TypeText(display, L"dragon");
    const bool typed = testsupport::WaitUntil([&] { return site.server().CountRequests("/typed/dragon") > 0; },
                                              std::chrono::seconds(20));
    SaveScreen("e2e_intro_typed.png");
    EXPECT_TRUE(typed) << Story();
}

// An operator's page with javascript: links, clicked by the player in the introduction view and in the pop-up web
// dialog: each link runs in its page (the page reports to the site). A javascript: address in the server list's
// introduction addresses is refused and logged, runs nowhere, and the view goes on to the list's next address.
TEST_F(WebPagesE2E, APagesOwnJavascriptLinksRunAndAScriptAddressFromTheListDoesNot) {
    const auto linkPage = [](const std::string& where) {
        return std::string("<html><head><meta charset=\"utf-8\">") + kReportScript +
               "<script>function showTab(n) { document.body.style.background = '#E02020'; report('" + where +
               "', n); }</script></head><body style=\"margin:0;background:#2040C0\"><a href=\"javascript:showTab(2)\" "
               "style=\"position:fixed;left:0;top:0;width:100%;height:100%\">tab</a></body></html>";
    };
    site.server().AddStatus("/intro.html", 200, linkPage("intro"));
    site.server().AddStatus("/contact.html", 200, linkPage("popup"));
    // No blanks and no ';' (the list's separator); the tick the launcher appends to the address ends in a comment.
    const std::string outside = "javascript:void(location.href='" + site.server().Url("/answer/outside") + "')//";
    testsupport::ServerListBuilder list =
        IntroList(outside + ";" + site.server().Url("/intro.html"), site.server().Url("/contact.html"));
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));

    // The list's javascript: address is refused; the next address's page shows.
    std::optional<RECT> main;
    const auto introColourAt = [&](uint32_t colour) { return IntroShows(main, colour); };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return introColourAt(kPageBlue); }, std::chrono::seconds(90))) << Story();
    EXPECT_NE(Log().find("refused to load a \"javascript:\" address"), std::string::npos) << Story();

    // The player clicks the page's link: its script runs in the page.
    testsupport::ClickAt(display, {main->left + kIntroView.left + 200, main->top + kIntroView.top + 100});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("intro/2"); })) << Story();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return introColourAt(kPageRed); })) << Story();
    SaveScreen("e2e_intro_javascript_link.png");

    // The contact button opens the pop-up web dialog on a page with such a link; the player clicks it.
    constexpr POINT kContactButton{748, 428};
    ASSERT_TRUE(StartsUpdateDone()) << Story(); // the contact button is off until then
    testsupport::ClickAt(display, {main->left + kContactButton.x, main->top + kContactButton.y});
    std::optional<RECT> popup;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            popup.reset();
            for (const RECT& shown : testsupport::ShownTopLevelWindows(display))
                if (shown != *main && shown.Width() > 100)
                    popup = shown;
            if (!popup || site.server().CountRequests("/contact.html") == 0)
                return false;
            auto screen = Screen();
            const POINT middle{(popup->left + popup->right) / 2, (popup->top + popup->bottom) / 2};
            return screen && NearColour(screen->Row(middle.y)[middle.x], kPageBlue);
        },
        std::chrono::seconds(60)))
        << Story();
    const POINT popupMiddle{(popup->left + popup->right) / 2, (popup->top + popup->bottom) / 2};
    testsupport::ClickAt(display, popupMiddle);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("popup/2"); })) << Story();
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        auto screen = Screen();
        return screen && NearColour(screen->Row(popupMiddle.y)[popupMiddle.x], kPageRed);
    })) << Story();
    SaveScreen("e2e_popup_javascript_link.png");

    // The list's address ran nowhere: not in the loading page it was handed to, nor later.
    EXPECT_EQ(site.server().CountRequests("/answer/outside"), 0) << Story();
    EXPECT_EQ(Log().find("a navigation to a \"javascript:\" address"), std::string::npos) << Story();
}

// A right click in the introduction page shows no menu while the page hears of it; Ctrl chords with punctuation reach
// the page's keydown, and Ctrl+Z undoes what the player typed in the page's field (Ctrl+Y redoes it).
TEST_F(WebPagesE2E, RightClickAndCtrlChordsInTheIntroductionPage) {
    site.server().AddStatus(
        "/intro.html", 200,
        std::string("<html><head><meta charset=\"utf-8\">") + kReportScript +
            "</head><body style=\"margin:0;background:#2040C0\">"
            "<input id=\"f\" autofocus style=\"position:absolute;left:20px;top:20px;width:300px;height:30px;"
            "font-size:20px\"><script>"
            "var f = document.getElementById('f'), menus = 0;"
            "f.addEventListener('input', function (e) { report('field', e.inputType + '/' + (hex(f.value) || 'empty'));"
            " });"
            "document.addEventListener('contextmenu', function () { report('menu', ++menus); });"
            "document.addEventListener('keydown', function (e) {"
            " if (e.ctrlKey && !/^[a-z]$/i.test(e.key)) report('key', hex(e.key + ' ' + e.code)); });"
            "</script></body></html>");
    testsupport::ServerListBuilder list = IntroList(site.server().Url("/intro.html"));
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    std::optional<RECT> main;
    const auto pageShown = [&] { return IntroShows(main, kPageBlue); };
    ASSERT_TRUE(testsupport::WaitUntil(pageShown, std::chrono::seconds(90))) << Story();

    // The right click in the page's field: the page's contextmenu event, and no window comes up.
    // (A window that goes meanwhile, such as the update's progress dialog closing late, is no menu.)
    const std::vector<testsupport::ShownTopLevel> windowsBefore = testsupport::ShownTopLevels(display);
    const auto aWindowCameUp = [&] {
        const auto shown = testsupport::ShownTopLevels(display);
        return std::any_of(shown.begin(), shown.end(), [&](const testsupport::ShownTopLevel& window) {
            return std::none_of(
                windowsBefore.begin(), windowsBefore.end(),
                [&](const testsupport::ShownTopLevel& before) { return before.window == window.window; });
        });
    };
    testsupport::ClickAt(display, {main->left + kIntroView.left + 170, main->top + kIntroView.top + 35}, 3);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("menu/1"); })) << Story();
    // WebKit asks for its menu right after the page's event: a menu would be on the screen by now.
    EXPECT_FALSE(testsupport::WaitUntil(aWindowCameUp, std::chrono::seconds(2)))
        << "a window came up on the right click";
    SaveScreen("e2e_intro_right_click.png");
    EXPECT_TRUE(pageShown());

    // The field takes the keys: the right click left the keyboard there.
    testsupport::TypeKeys(display, {XK_Control_L, XK_Shift_L}, XK_equal);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("key/" + Hex(L"+ Equal")); })) << Story();
    testsupport::TypeKeys(display, {XK_Control_L}, XK_bracketleft);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("key/" + Hex(L"[ BracketLeft")); })) << Story();
    // Each change of the field is reported with how it came (typed, undone, redone).
    testsupport::TypeText(display, L"dragon");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("field/insertText/" + Hex(L"dragon")); })) << Story();
    testsupport::TypeKeys(display, {XK_Control_L}, XK_z);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("field/historyUndo/empty"); })) << Story();
    testsupport::TypeKeys(display, {XK_Control_L}, XK_y);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Reported("field/historyRedo/" + Hex(L"dragon")); })) << Story();
    SaveScreen("e2e_intro_undo_redo.png");
}

} // namespace

// The pop-up web dialog's page typed through an input method's pinyin (fcitx5's, and ibus's XIM server, which the
// launcher must never bring down): the page's caret reaches the launcher's input method, whose candidate window
// opens right below the page's field (within a line), not at a corner of the dialog, and the characters picked by
// Space reach the field.
namespace {

struct PagePinyin {
    const char* name;
    testsupport::TestInputMethod::Server server;
    // Turns pinyin on where needed and types the pinyin into the field that has the keyboard; false when the input
    // method never started composing.
    std::function<bool(testsupport::TestInputMethod&, _XDisplay*)> type;
    const wchar_t* picked; // the first candidate
};
void PrintTo(const PagePinyin& round, std::ostream* out) {
    *out << round.name;
}

void TypeLetters(_XDisplay* display, std::initializer_list<unsigned long> keys) {
    for (const unsigned long key : keys)
        testsupport::TypeKeys(display, {}, key);
}

const PagePinyin kPagePinyin[] = {
    {"fcitx5", testsupport::TestInputMethod::Server::Fcitx5,
     [](testsupport::TestInputMethod&, _XDisplay* display) {
         testsupport::TypeKeys(display, {XK_Control_L}, XK_space); // pinyin on
         TypeLetters(display, {XK_z, XK_h, XK_a, XK_n, XK_g});
         return true;
     },
     L"张"},
    {"ibus", testsupport::TestInputMethod::Server::Ibus,
     [](testsupport::TestInputMethod& ibus, _XDisplay* display) {
         if (!ibus.StartComposing(display)) // the "n"
             return false;
         TypeLetters(display, {XK_i, XK_h, XK_a, XK_o});
         return true;
     },
     L"你好"},
};

} // namespace

class PageInputMethodE2E : public WebPagesE2E, public ::testing::WithParamInterface<PagePinyin> {
protected:
    void SetUp() override {
        WebPagesE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!testsupport::TestInputMethod::Installed(GetParam().server))
            GTEST_SKIP() << GetParam().name << " with pinyin is not installed (scripts/setup installs it)";
        inputMethod =
            std::make_unique<testsupport::TestInputMethod>(xvfb->Display(), dir / GetParam().name, GetParam().server);
        ASSERT_TRUE(inputMethod->Running()) << inputMethod->Output();
    }

    std::unique_ptr<testsupport::TestInputMethod> inputMethod;
};

TEST_P(PageInputMethodE2E, PinyinCandidatesOpenAtThePageFieldsCaretInThePopUpDialog) {
    // The dialog's layout: 351 x 383 with its web view at (13, 50); the page's field at (10, 100) in the view.
    constexpr SIZE kPopUp{351, 383};
    constexpr POINT kView{13, 50};
    constexpr RECT kField{10, 100, 260, 130};
    constexpr POINT kContactButton{748, 428};
    site.server().AddStatus("/intro.html", 200, "<html><body style=\"margin:0;background:#2040C0\"></body></html>");
    site.server().AddStatus(
        "/contact.html", 200,
        std::string("<html><head><meta charset=\"utf-8\">") + kReportScript +
            "</head><body style=\"margin:0;background:#FFFFFF\"><input id=\"f\" style=\"position:absolute;"
            "left:10px;top:100px;width:250px;height:30px;box-sizing:border-box;font-size:18px\"><script>"
            "var f = document.getElementById('f');"
            "f.addEventListener('input', function () { report('field', hex(f.value) || 'empty'); });"
            "var ups = 0; document.addEventListener('mouseup', function () { report('up', ++ups); });"
            "window.addEventListener('load', function () { report('loaded', 1); });"
            "</script></body></html>");
    testsupport::ServerListBuilder list =
        IntroList(site.server().Url("/intro.html"), site.server().Url("/contact.html"));
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    std::vector<std::pair<std::string, std::string>> env = inputMethod->ProgramEnvironment();
    env.emplace_back("LAUNCHER_DEBUG", "1");
    ASSERT_NO_FATAL_FAILURE(StartLauncher({}, env));
    std::optional<RECT> main;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return IntroShows(main, kPageBlue); }, std::chrono::seconds(90)))
        << Story();
    ASSERT_TRUE(StartsUpdateDone()) << Story(); // the contact button is off until then
    testsupport::ClickAt(display, {main->left + kContactButton.x, main->top + kContactButton.y});
    std::optional<RECT> popUp;
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return (popUp = ShownWindow(kPopUp)).has_value(); }, std::chrono::seconds(60)))
        << Story();
    const RECT field{popUp->left + kView.x + kField.left, popUp->top + kView.y + kField.top,
                     popUp->left + kView.x + kField.right, popUp->top + kView.y + kField.bottom};
    // A click into the field once the page is there, waited for until the page has seen it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Reported("loaded/1"); }, std::chrono::seconds(60))) << Story();
    testsupport::ClickAt(display, {field.left + 40, (field.top + field.bottom) / 2});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Reported("up/1"); })) << Story();

    ASSERT_TRUE(GetParam().type(*inputMethod, display)) << inputMethod->Output() << Story();
    // The list opens at the field's caret, right below its line (WebKit tells the caret's place as the page lays
    // the field out, which may come after the first key).
    std::string where;
    const bool atTheCaret = inputMethod->OpensAtTheCaret(display, field, 150, where);
    SaveScreen(std::string("e2e_page_pinyin_candidates_") + GetParam().name + ".png");
    EXPECT_TRUE(atTheCaret) << where << "\n" << inputMethod->Output() << Story();
    testsupport::TypeKeys(display, {}, XK_space); // the first candidate
    EXPECT_TRUE(testsupport::WaitUntil([&] { return LastReport("field") == Hex(GetParam().picked); }))
        << LastReport("field") << "\n"
        << Story();
    EXPECT_TRUE(inputMethod->ServesXim()) << "the input method's XIM server ended\n" << inputMethod->Output();
}

INSTANTIATE_TEST_SUITE_P(InputMethods, PageInputMethodE2E, ::testing::ValuesIn(kPagePinyin),
                         [](const ::testing::TestParamInfo<PagePinyin>& info) { return info.param.name; });
