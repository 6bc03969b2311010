// The launcher program with the real web engine on an X server of the test's own (Xvfb), driven only through
// X input: the introduction view shows the operator's page from the loopback site and takes the keys typed from
// the start, and the favourites pop-up opens at the main window's right edge and keeps to it while the player
// drags the main window.
#include "LauncherE2E.h"

#include "support/LoopbackPorts.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using testsupport::NearColour;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The default skin: the main window's size, the introduction view, the favourites button that the test's skin
// folder places in it, and the favourites pop-up's size.
constexpr SIZE kMainSize{920, 600};
constexpr RECT kIntroView{320, 80, 320 + 564, 80 + 328};
constexpr POINT kFavoriteButton{234 + 28, 83 + 11};
constexpr SIZE kPopupSize{240, 420};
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
    // The built-in skin leaves the recent and favourites buttons out; an operator's skin folder beside the launcher
    // brings them in: every layout file of the built-in skin, the main window's with the two buttons and the
    // pop-ups' corner placed.
    void InstallSkinWithFavouritesButton() {
        const fs::path skin = client / "OrvanceUI";
        fs::create_directories(skin);
        for (const auto& entry : fs::directory_iterator(LAUNCHER_SOURCE_DIR "/resources/XML"))
            if (entry.path().filename().string().starts_with("OrvanceUI_"))
                fs::copy_file(entry.path(), skin / entry.path().filename(), fs::copy_options::overwrite_existing);
        std::string main = ReadFile(skin / "OrvanceUI_Main.xml");
        // Each entry: the control, its kind, and its image and place (the pop-up's corner is RecentPosition).
        const std::tuple<std::string, int, std::string> placed[] = {
            {"RecentPosition", 1, "ImageID=\"0\" PosX=\"904\" PosY=\"12\" SizeX=\"1\" SizeY=\"1\""},
            {"BtnRecent", 2, "ImageID=\"1904800082\" PosX=\"164\" PosY=\"83\" SizeX=\"64\" SizeY=\"22\""},
            {"BtnFavorite", 2, "ImageID=\"1904800150\" PosX=\"234\" PosY=\"83\" SizeX=\"56\" SizeY=\"22\""}};
        for (const auto& [id, kind, place] : placed) {
            const std::string head = "UIID=\"" + id + "\" UIType=\"" + std::to_string(kind) + "\" ";
            const std::string hidden = head + "ImageID=\"0\" PosX=\"0\" PosY=\"0\" SizeX=\"0\" SizeY=\"0\"";
            const size_t at = main.find(hidden);
            ASSERT_NE(at, std::string::npos) << id;
            main.replace(at, hidden.size(), head + place);
        }
        WriteFile(skin / "OrvanceUI_Main.xml", main);
    }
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
        popup = ShownWindow(kPopupSize);
        return main && popup && popup->left == main->right && popup->top == main->top;
    };
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        testsupport::ClickAt(display, {main->left + kFavoriteButton.x, main->top + kFavoriteButton.y});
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
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .Option("introurl", site.server().Url("/intro.html"))
        .Option("wndcontactus", site.server().Url("/contact.html"))
        .Address("dx1", "127.0.0.1:7000")
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "101"}, {"ip", "dx1"}});
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());

    std::optional<RECT> main;
    const auto pageShown = [&] {
        main = ShownWindow(kMainSize);
        auto screen = main ? Screen() : nullptr;
        return screen &&
               NearColour(screen->Row(main->top + kIntroView.top + 60)[main->left + kIntroView.left + 100], kPageRed) &&
               NearColour(screen->Row(main->top + kIntroView.top + 200)[main->left + kIntroView.left + 400], kPageBlue);
    };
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
    testsupport::ClickAt(display, {main->left + kContactButton.x, main->top + kContactButton.y});
    EXPECT_TRUE(testsupport::WaitUntil(refusedInPopUp, std::chrono::seconds(60))) << Story();
    SaveScreen("e2e_refusals.png");
}

// The player starts the launcher and types at once, without a click: the main window gave the keyboard to the
// introduction view, so the keys reach the field the page focused.
TEST_F(WebPagesE2E, KeysTypedWithoutAClickReachTheIntroductionPage) {
    site.server().AddStatus("/intro.html", 200,
                            "<html><body style=\"margin:0;background:#2040C0\"><input autofocus oninput=\"new "
                            "Image().src = '/typed/' + encodeURIComponent(this.value)\"></body></html>");
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .Option("introurl", site.server().Url("/intro.html"))
        .Address("dx1", "127.0.0.1:7000")
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "101"}, {"ip", "dx1"}});
    ASSERT_NO_FATAL_FAILURE(InstallWithEngine(list));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    const auto pageShown = [&] {
        const std::optional<RECT> main = ShownWindow(kMainSize);
        auto screen = main ? Screen() : nullptr;
        return screen &&
               NearColour(screen->Row(main->top + kIntroView.top + 200)[main->left + kIntroView.left + 400], kPageBlue);
    };
    ASSERT_TRUE(testsupport::WaitUntil(pageShown, std::chrono::seconds(90))) << Story();

    testsupport::TypeText(display, L"dragon");
    const bool typed = testsupport::WaitUntil([&] { return site.server().CountRequests("/typed/dragon") > 0; },
                                              std::chrono::seconds(20));
    SaveScreen("e2e_intro_typed.png");
    EXPECT_TRUE(typed) << Story();
}

} // namespace
