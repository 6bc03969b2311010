// The main window's web side on the test web engine, headless: the address lists the buttons build and where
// they send them, the introduction view's way through its address list, links leaving the introduction page,
// and the favourites pop-up beside the main window.
#include "windows/WebButtons.h"
#include "core/files/ProgramFolder.h"
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/RegistryCache.h"
#include "core/text/TextConv.h"
#include "core/web/UrlProbe.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/msg/Payload.h"
#include "platform/os/Browser.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "support/WaitUntil.h"
#include "support/testwebengine/TestEngineAccess.h"
#include "ui/BuiltInPages.h"
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/FavoritePage.h"
#include "windows/MainBgWnd.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"
#include "windows/WindowTemplates.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace {

namespace fs = std::filesystem;

TEST(AppendSubPackageId, AddsTheIdToEveryEntryThatLacksIt) {
    const struct {
        const char* list;
        const char* id;
        const char* expected;
    } cases[] = {
        {"pay", "", "pay?subpackageid=0;"},
        {"pay?x=1;shop?subpackageid=7", "3", "pay?x=1&subpackageid=3;shop?subpackageid=7;"},
        {"", "3", ""},
        // Empty entries in the middle stay entries; a final ';' adds none.
        {"a;;b;", "12", "a?subpackageid=12;?subpackageid=12;b?subpackageid=12;"},
        // The id comes from the settings file: anything but letters and digits is percent-encoded.
        {"pay", "7&tid=1 #", "pay?subpackageid=7%26tid%3D1%20%23;"},
    };
    for (const auto& c : cases) {
        std::string list = c.list;
        AppendSubPackageId(list, c.id);
        EXPECT_EQ(list, c.expected) << c.list << " / " << c.id;
    }
}

TEST(IntroPageList, TrimsEachEntryPassesEmptyOnesAndStartsOverWithANewList) {
    IntroPageList intro;
    std::string incoming = " http://a.example/i.html\t; ;\r\nhttp://b.example/?p=1 ";
    const std::string first = intro.NextIntroUrl(incoming);
    EXPECT_TRUE(incoming.empty()) << "the new list is taken over";
    EXPECT_EQ(first.rfind("http://a.example/i.html?apdl_tick=", 0), 0u) << first;
    const std::string second = intro.NextIntroUrl(incoming);
    EXPECT_EQ(second.rfind("http://b.example/?p=1&apdl_tick=", 0), 0u) << "the empty entry is passed over: " << second;
    EXPECT_EQ(intro.NextIntroUrl(incoming), "");
    EXPECT_EQ(intro.NextIntroUrl(incoming), "") << "an exhausted list stays exhausted";
    incoming = "http://c.example/";
    EXPECT_EQ(intro.NextIntroUrl(incoming).rfind("http://c.example/?apdl_tick=", 0), 0u);
}

// The browser as the launcher starts it: a stand-in "xdg-open" on PATH that keeps its argument vector.
class RecordingBrowser {
public:
    RecordingBrowser() : m_path("PATH", m_dir.path().string() + ":" + std::getenv("PATH")) {
        const fs::path script = m_dir / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > " << (m_dir / "call.tmp").string() << " && mv "
                              << (m_dir / "call.tmp").string() << " " << (m_dir / "call.").string() << "$$\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // The argument vectors of the calls so far.
    std::vector<std::vector<std::string>> Calls() const {
        std::vector<std::vector<std::string>> calls;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            if (entry.path().filename().string().rfind("call.", 0) != 0 || entry.path().extension() == ".tmp")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::string> args;
            for (std::string arg; std::getline(in, arg, '\0');)
                args.push_back(arg);
            calls.push_back(args);
        }
        return calls;
    }

private:
    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_path;
};

class WebButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine comes from the test engine's folder; the windows keep their files in a folder of the test.
        if (preloadEngine) {
            ASSERT_TRUE(TheWebEngine().LoadOnceFrom(Wide(TEST_WEB_ENGINE_DIR)));
        }
        for (int window = 0; window < 14; ++window) {
            const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
            if (!file.empty())
                ParseWindowLayout(layouts[static_cast<size_t>(window)], window, LoadResourceBytes(file, L"XML"));
        }
        if (GetTextTable().empty())
            LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
        RegisterLauncherWindowTemplates();
        SetUpdateSetting(&settings);
        savedProgramFolder = GetProgramFolder();
        SetProgramFolder(programDir.wide());
        GetWindowSeams().runPopWeb = [this](CWnd*, const std::string& url, bool showTitle) {
            calls.push_back(std::string("popweb ") + (showTitle ? "title " : "") + url);
            return IDCANCEL;
        };
        GetWindowSeams().runRegistration = [this](CWnd*, const RegistrationArgs& args) {
            calls.push_back("register " + args.parameters + " " + args.needIdNo + " " + args.serverAddresses);
        };
        platform::SetBrowserLauncher([this](const std::string& url) {
            std::lock_guard lock(browserLock);
            browsed.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        background.reset();
        driver.PumpUntilIdle();
        access.destroyViews();
        // No address chooser still probing may reach the real browser once the recording one is gone.
        StopUrlChoosers();
        platform::SetBrowserLauncher({});
        SetUpdateSetting(nullptr);
        SetProgramFolder(savedProgramFolder);
        SetCurrentVavId("");
        ResetWindowSeams();
        ClearSkinLayouts();
    }
    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    void OpenMainWindow() {
        SetSkinLayouts(layouts);
        background = std::make_unique<CMainBgWnd>();
        background->m_MainDlg.runUpdateStart = [] {};
        ASSERT_TRUE(background->Create(wnd::kTemplateBgWnd));
        background->ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
    }
    COrvanceDlg& Main() { return background->m_MainDlg; }
    void PostList(testsupport::ServerListBuilder& list) {
        list.Address("a", "10.0.0.1:7000").Server("一区", {{"id", "101"}, {"realareaid", "1"}, {"ip", "a"}});
        platform::PostWithPayload(Main().m_hWnd, kMsgServerList, ParseWholeServerList(list.Text()), 1);
        driver.PumpUntilIdle();
    }
    void Click(UINT id) {
        Main().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        driver.PumpUntilIdle();
    }
    std::vector<std::string> Browsed() {
        std::lock_guard lock(browserLock);
        return browsed;
    }
    TestViewRecord Intro() { return access.Describe(Main().m_WebIntro.View()); }

    // False: the main window loads the engine itself, from the program folder.
    bool preloadEngine = true;
    testsupport::TestEngineAccess access{TEST_WEB_ENGINE_DIR};
    testsupport::TempDir programDir;
    std::wstring savedProgramFolder;
    std::array<WindowLayout, 14> layouts;
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver;
    CUpdateSetting settings;
    std::unique_ptr<CMainBgWnd> background;
    std::vector<std::string> calls;
    std::mutex browserLock;
    std::vector<std::string> browsed;
};

TEST_F(WebButtonsTest, EachButtonOpensItsAddressWhereTheListSays) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> options;
        UINT button;
        const char* call;    // what the seams were asked, or empty
        const char* browsed; // what the browser was given, or empty
    } cases[] = {
        {"web site", {{"mainurl", "http://127.0.0.1:1/home"}}, wnd::kBtnWebSite, "", "http://127.0.0.1:1/home"},
        {"forum", {{"bbsurl", "http://127.0.0.1:1/bbs"}}, wnd::kBtnBBS, "", "http://127.0.0.1:1/bbs"},
        {"password in the pop-up",
         {{"findpasswd", "http://127.0.0.1:1/b"}, {"wndfindpasswd", "http://127.0.0.1:1/w"}},
         wnd::kBtnFindPassword,
         "popweb http://127.0.0.1:1/w",
         ""},
        {"password change in the browser",
         {{"changepasswd", "http://127.0.0.1:1/c"}},
         wnd::kBtnChangePassword,
         "",
         "http://127.0.0.1:1/c"},
        {"customer service",
         {{"wndcontactus", "http://127.0.0.1:1/k?q=1"}},
         wnd::kBtnContactUs,
         "popweb http://127.0.0.1:1/k?q=1",
         ""},
        {"payment in the pop-up",
         {{"wndpaymoney", "http://127.0.0.1:1/pay"}},
         wnd::kBtnPayMoney,
         "popweb http://127.0.0.1:1/pay?subpackageid=0;",
         ""},
        {"payment in the browser",
         {{"paymoney", "http://127.0.0.1:1/pay?u=1"}},
         wnd::kBtnPayMoney,
         "",
         "http://127.0.0.1:1/pay?u=1&subpackageid=0"},
        {"register in the browser first",
         {{"register", "http://127.0.0.1:1/reg?gid=1&tid="}, {"wndregister", "http://127.0.0.1:1/w?gid=1&tid="}},
         wnd::kBtnRegister,
         "",
         "http://127.0.0.1:1/reg?gid=1&tid=55&tid=9&subpackageid=0"},
        // "0" counts as not set; the pop-up is asked with its title.
        {"register in the pop-up",
         {{"register", "0"}, {"wndregister", "reg?gid=1&tid=;alt?gid=1&tid="}},
         wnd::kBtnRegister,
         "popweb title reg?gid=1&tid=55&tid=9&subpackageid=0;alt?gid=1&tid=55&tid=9&subpackageid=0;",
         ""},
        {"register in the launcher's window",
         {{"wndregister", "0"}, {"usewndregister", "10.0.0.1:9000"}, {"needidno", "1"}},
         wnd::kBtnRegister,
         "register 0&tid=9&subpackageid=0; 1 10.0.0.1:9000",
         ""},
        {"nothing to open", {}, wnd::kBtnWebSite, "", ""},
    };
    settings.m_TID = "9";
    SetCurrentVavId("55");
    OpenMainWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ServerListBuilder list;
        for (const auto& [name, value] : c.options)
            list.Option(name, value);
        PostList(list);
        calls.clear();
        {
            std::lock_guard lock(browserLock);
            browsed.clear();
        }
        Click(c.button);
        EXPECT_EQ(calls, std::string(c.call).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
        if (std::string(c.browsed).empty()) {
            EXPECT_TRUE(Browsed().empty());
        } else {
            // The browser address is chosen by probing the list's mirrors on a thread of its own.
            EXPECT_TRUE(testsupport::WaitUntil([&] { return !Browsed().empty(); }, std::chrono::seconds(20)));
            EXPECT_EQ(Browsed(), std::vector<std::string>{c.browsed});
        }
    }
}

TEST_F(WebButtonsTest, PaymentNoticeShowsCentredOverTheMainWindowWhileThePageIsOpen) {
    OpenMainWindow();
    testsupport::ServerListBuilder list;
    list.Option("wndpaymoney", "http://127.0.0.1:1/pay");
    PostList(list);
    const auto notice = [] {
        for (CWnd* window : gui::TopLevelWindows())
            if (window->IsWindowVisible() && window->GetDlgItem(1000) &&
                window->GetDlgItem(1000)->GetWindowText() == L"正在检测网络")
                return window;
        return static_cast<CWnd*>(nullptr);
    };
    bool shownDuringThePage = false;
    GetWindowSeams().runPopWeb = [&](CWnd*, const std::string&, bool) {
        if (CWnd* shown = notice()) {
            RECT main{}, own{};
            Main().GetWindowRect(&main);
            shown->GetWindowRect(&own);
            shownDuringThePage = std::abs((own.left + own.right) / 2 - (main.left + main.right) / 2) <= 2 &&
                                 std::abs((own.top + own.bottom) / 2 - (main.top + main.bottom) / 2) <= 2;
            const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
            driver.SaveScreenshot(fs::path(folder ? folder : programDir.path().string()) / "payment_notice.png");
        }
        return IDCANCEL;
    };
    Click(wnd::kBtnPayMoney);
    EXPECT_TRUE(shownDuringThePage);
    EXPECT_EQ(notice(), nullptr) << "gone with the page";
}

TEST_F(WebButtonsTest, IntroductionViewTriesEachAddressThenShowsTheNotFoundPage) {
    OpenMainWindow();
    EXPECT_EQ(Main().m_WebIntro.ContentModeNow(), CGdipMiniWeb::kPageLoading);
    EXPECT_EQ(std::string(Intro().html), Gb18030ToUtf8(g_strHtmlLoading));
    // The loading page's ready asks for the first address; there is no list yet, so nothing changes.
    access.fireDocumentReady(Main().m_WebIntro.View());
    driver.PumpUntilIdle();
    EXPECT_EQ(Main().m_WebIntro.ContentModeNow(), CGdipMiniWeb::kPageLoading);

    testsupport::ServerListBuilder list;
    list.Option("introurl", "http://a.example/intro.html;http://b.example/intro.html");
    PostList(list);
    const std::string first = Intro().url;
    EXPECT_EQ(first.rfind("http://a.example/intro.html?apdl_tick=", 0), 0u) << first;

    // A picture of the page that fails moves nothing; the page itself failing moves on.
    access.fireLoadingFinish(Main().m_WebIntro.View(), "http://a.example/logo.png", WKE_LOADING_FAILED, "gone");
    driver.PumpUntilIdle();
    EXPECT_EQ(std::string(Intro().url), first);
    access.fireLoadingFinish(Main().m_WebIntro.View(), first.c_str(), WKE_LOADING_FAILED, "refused");
    driver.PumpUntilIdle();
    const std::string second = Intro().url;
    EXPECT_EQ(second.rfind("http://b.example/intro.html?apdl_tick=", 0), 0u) << second;

    access.fireLoadingFinish(Main().m_WebIntro.View(), second.c_str(), WKE_LOADING_FAILED, "refused");
    driver.PumpUntilIdle();
    EXPECT_EQ(Main().m_WebIntro.ContentModeNow(), CGdipMiniWeb::kPage404);
    EXPECT_EQ(std::string(Intro().html), Gb18030ToUtf8(g_strHtml404));
    // The not-found page rests: its ready asks for nothing.
    const int loads = Intro().loadCount;
    access.fireDocumentReady(Main().m_WebIntro.View());
    driver.PumpUntilIdle();
    EXPECT_EQ(Intro().loadCount, loads);
}

// A built-in page fails only when the web process showing it ended (the engine reports that as the failure of
// what the launcher loaded): the view goes on as from a failed address, so it shows a page again in a new process.
TEST_F(WebButtonsTest, IntroductionViewGoesOnWhenItsBuiltInPageFails) {
    OpenMainWindow();
    // The loading page's process ends before a list came: there is nowhere to go yet, and the list's arrival shows
    // its page.
    access.fireLoadingFinish(Main().m_WebIntro.View(), "about:blank", WKE_LOADING_FAILED, "web process crashed");
    driver.PumpUntilIdle();
    EXPECT_EQ(Main().m_WebIntro.ContentModeNow(), CGdipMiniWeb::kPageLoading);
    testsupport::ServerListBuilder list;
    list.Option("introurl", "http://a.example/intro.html");
    PostList(list);
    const std::string first = Intro().url;
    EXPECT_EQ(first.rfind("http://a.example/intro.html?apdl_tick=", 0), 0u) << first;
    // The page's process ends: the list is used up, the not-found page shows, and shows again when its own
    // process ends.
    access.fireLoadingFinish(Main().m_WebIntro.View(), first.c_str(), WKE_LOADING_FAILED, "web process crashed");
    driver.PumpUntilIdle();
    ASSERT_EQ(Main().m_WebIntro.ContentModeNow(), CGdipMiniWeb::kPage404);
    const int loads = Intro().loadCount;
    access.fireLoadingFinish(Main().m_WebIntro.View(), "about:blank", WKE_LOADING_FAILED, "web process crashed");
    driver.PumpUntilIdle();
    EXPECT_EQ(Main().m_WebIntro.ContentModeNow(), CGdipMiniWeb::kPage404);
    EXPECT_EQ(std::string(Intro().html), Gb18030ToUtf8(g_strHtml404));
    EXPECT_EQ(Intro().loadCount, loads + 1);
}

// On a slow machine the loading page's ready can ask for the page while the list's own ask is still queued: the
// two asks show the list's first page once, they do not skip it.
TEST_F(WebButtonsTest, IntroductionViewShowsTheFirstAddressWhenTheLoadingPagesReadyAndTheListCross) {
    OpenMainWindow();
    testsupport::ServerListBuilder list;
    list.Option("introurl", "http://a.example/intro.html;http://b.example/intro.html");
    list.Address("a", "10.0.0.1:7000").Server("一区", {{"id", "101"}, {"realareaid", "1"}, {"ip", "a"}});
    platform::PostWithPayload(Main().m_hWnd, kMsgServerList, ParseWholeServerList(list.Text()), 1);
    // The ready's ask, queued behind the list and ahead of the ask the list makes when it is handled.
    Main().PostMessage(wnd::kMsgIntroPage, wnd::kIntroPageShow);
    const int loads = Intro().loadCount;
    driver.PumpUntilIdle();
    EXPECT_EQ(std::string(Intro().url).rfind("http://a.example/intro.html?apdl_tick=", 0), 0u) << Intro().url;
    EXPECT_EQ(Intro().loadCount, loads + 1);
}

TEST_F(WebButtonsTest, IntroductionViewWithoutAnAddressLeavesTheLoadingPage) {
    OpenMainWindow();
    access.fireDocumentReady(Main().m_WebIntro.View());
    driver.PumpUntilIdle();
    EXPECT_EQ(Main().m_WebIntro.ContentModeNow(), CGdipMiniWeb::kPageLoading) << "no list yet: still loading";

    testsupport::ServerListBuilder list;
    PostList(list);
    EXPECT_EQ(Main().m_WebIntro.ContentModeNow(), CGdipMiniWeb::kPage404);
    EXPECT_EQ(std::string(Intro().html), Gb18030ToUtf8(g_strHtml404));

    // A later list that names a page shows it.
    list.Option("introurl", "http://a.example/intro.html");
    PostList(list);
    EXPECT_EQ(std::string(Intro().url).rfind("http://a.example/intro.html?apdl_tick=", 0), 0u);
}

// Shows each frame of the main window the screen gets and notes what the engine had done by then.
class FrameWitness : public gui::Presenter {
public:
    FrameWitness(std::shared_ptr<gui::Presenter> screen, std::function<std::string()> engineState)
        : m_screen(std::move(screen)), m_engineState(std::move(engineState)) {}
    void WindowChanged(CWnd& top) override {
        if (top.IsWindowVisible() && !firstFrames.count(&top))
            firstFrames[&top] = m_engineState();
        m_screen->WindowChanged(top);
    }
    void WindowDestroyed(CWnd& top) override { m_screen->WindowDestroyed(top); }
    // The state at each top-level window's first visible frame.
    std::map<CWnd*, std::string> firstFrames;

private:
    std::shared_ptr<gui::Presenter> m_screen;
    std::function<std::string()> m_engineState;
};

class EngineAfterFirstFrameTest : public WebButtonsTest {
protected:
    EngineAfterFirstFrameTest() { preloadEngine = false; }
};

TEST_F(EngineAfterFirstFrameTest, TheMainWindowIsOnTheScreenBeforeTheEngineLoads) {
    // As shipped: the engine library beside the launcher.
    fs::create_symlink(fs::path(TEST_WEB_ENGINE_DIR) / "node.dll", programDir / "node.dll");
    // The engine is loaded once per process: when an earlier test of this process loaded it, only the views
    // are left to show the order.
    const int loadsBefore = access.initializeCount();
    const bool loadedBefore = TheWebEngine().IsLoaded();
    const auto witness = std::make_shared<FrameWitness>(gui::GetPresenter(), [&] {
        const bool view = background && background->m_MainDlg.m_WebIntro.View();
        return std::string(access.initializeCount() > loadsBefore ? "engine" : "no engine") +
               (view ? " view" : " no view");
    });
    const auto screen = gui::SetPresenter(witness);
    OpenMainWindow();
    gui::SetPresenter(screen);
    // The engine starts on a thread of its own and tells the window once it is up; the window then makes its views.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        driver.PumpUntilIdle();
        return Main().m_WebIntro.View() != nullptr;
    })) << "the view is made once the engine is up";

    for (CWnd* window : {static_cast<CWnd*>(background.get()), static_cast<CWnd*>(&Main())}) {
        ASSERT_TRUE(witness->firstFrames.count(window));
        EXPECT_EQ(witness->firstFrames[window], "no engine no view");
    }
    EXPECT_EQ(access.initializeCount(), loadedBefore ? loadsBefore : loadsBefore + 1);
    EXPECT_EQ(std::string(Intro().html), Gb18030ToUtf8(g_strHtmlLoading));
    // The list's address goes to the view the engine made.
    testsupport::ServerListBuilder list;
    list.Option("introurl", "http://a.example/intro.html");
    PostList(list);
    EXPECT_EQ(std::string(Intro().url).rfind("http://a.example/intro.html?apdl_tick=", 0), 0u);
}

TEST_F(WebButtonsTest, LinksLeaveTheIntroductionPageOnlyForTheBrowserAndOnlyAsWebAddresses) {
    OpenMainWindow();
    testsupport::ServerListBuilder list;
    list.Option("introurl", "http://a.example/intro.html");
    PostList(list);
    const wkeWebView view = Main().m_WebIntro.View();
    const std::string page = Intro().url;

    const std::string link = "https://news.example.com/a?x=1&y=';rm%20-rf%20~;'$(id)";
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "/usr/bin/xterm", "--help",
                                "smb://host/share", "https://a b.example/"})
        EXPECT_FALSE(access.fireNavigation(view, WKE_NAVIGATION_TYPE_LINKCLICK, refused)) << refused;
    EXPECT_FALSE(access.fireNavigation(view, WKE_NAVIGATION_TYPE_LINKCLICK, link.c_str()))
        << "the view stays on its page";
    EXPECT_EQ(std::string(Intro().url), page);
    EXPECT_EQ(Browsed(), std::vector<std::string>{link}) << "only the web address reaches the browser";
    // Other navigations (the page's own redirects, forms) go on in the view, to web addresses only.
    EXPECT_TRUE(access.fireNavigation(view, 1, "https://news.example.com/b"));
    for (const char* refused : {"data:text/html,x", "file:///etc/passwd", "javascript:alert(1)", "about:config"})
        EXPECT_FALSE(access.fireNavigation(view, 1, refused)) << refused;

    // The browser really started: one program call, the address its only argument, no shell in between.
    platform::SetBrowserLauncher({});
    RecordingBrowser browser;
    EXPECT_FALSE(access.fireNavigation(view, WKE_NAVIGATION_TYPE_LINKCLICK, link.c_str()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !browser.Calls().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(browser.Calls(), (std::vector<std::vector<std::string>>{{link}}));
}

TEST_F(WebButtonsTest, FavouritePopupOpensAtTheMainWindowsEdgeFollowsItAndToggles) {
    fs::create_directories(programDir / "data");
    std::ofstream(programDir / "data" / "favorite.xml")
        << "<root><item name=\"A\" url=\"http://a.example/\"/><item name=\"B\" url=\"http://b.example/\"/></root>";
    // The built-in skin gives the pop-ups no place; a skin folder's layout puts them at the right edge.
    CUIProperty& place = layouts[0].props["RecentPosition"];
    place.PosX = 904;
    place.PosY = 12;
    place.SizeX = place.SizeY = 1;
    OpenMainWindow();
    CShowRecentDlg& favourites = Main().m_Popups.m_FavoritePopup;
    CShowRecentDlg& recent = Main().m_Popups.m_RecentPopup;
    ASSERT_TRUE(favourites.m_hWnd && recent.m_hWnd);
    EXPECT_FALSE(favourites.IsWindowVisible());
    EXPECT_EQ(favourites.GetOwner(), &Main());

    Click(wnd::kBtnFavorite);
    ASSERT_TRUE(favourites.IsWindowVisible());
    RECT main{}, popup{};
    Main().GetWindowRect(&main);
    favourites.GetWindowRect(&popup);
    EXPECT_EQ(popup.left, main.right);
    EXPECT_EQ(popup.top, main.top);
    EXPECT_EQ(popup.Width(), 240) << "the background image's size";
    const std::string page = testsupport::ReadFile(programDir / "data" / "favorite.html");
    EXPECT_NE(page.find("WebCmd('B', 'http://b.example/')"), std::string::npos);
    EXPECT_EQ(std::string(access.Describe(favourites.m_WebShow.View()).url),
              FileUrlOfPath((programDir / "data" / "favorite.html").wstring()));

    // The main window moves (the background window carries it): the pop-up keeps to its edge.
    background->SetWindowPos(static_cast<HWND>(nullptr), 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    driver.PumpUntilIdle();
    Main().GetWindowRect(&main);
    favourites.GetWindowRect(&popup);
    EXPECT_EQ(popup.left, main.right);
    EXPECT_EQ(popup.top, main.top);

    Click(wnd::kBtnFavorite);
    EXPECT_FALSE(favourites.IsWindowVisible()) << "the second press hides it";
    Click(wnd::kBtnFavorite);
    EXPECT_TRUE(favourites.IsWindowVisible());
    Click(wnd::kBtnRecent);
    EXPECT_FALSE(favourites.IsWindowVisible()) << "the other button hides it";
    EXPECT_FALSE(recent.IsWindowVisible()) << "the recent pop-up has no page and is not shown";
    Click(wnd::kBtnFavorite);
    favourites.SendMessage(WM_COMMAND, MAKEWPARAM(CShowRecentDlg::kBtnClose, BN_CLICKED), 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(favourites.IsWindowVisible()) << "its own close button hides it";

    background.reset();
    driver.PumpUntilIdle();
    EXPECT_FALSE(fs::exists(programDir / "data" / "favorite.html")) << "the page goes with the main window";
}

TEST_F(WebButtonsTest, WithoutAPlaceInTheSkinThePopupStaysWhereItWasCreated) {
    ASSERT_TRUE(layouts[0].props.count("RecentPosition"));
    layouts[0].props["RecentPosition"].SizeX = layouts[0].props["RecentPosition"].SizeY = 0;
    OpenMainWindow();
    CShowRecentDlg& favourites = Main().m_Popups.m_FavoritePopup;
    Click(wnd::kBtnFavorite);
    ASSERT_TRUE(favourites.IsWindowVisible()) << "without a favourites file the page is empty but shows";
    RECT main{}, popup{};
    Main().GetWindowRect(&main);
    favourites.GetWindowRect(&popup);
    EXPECT_NE(popup.left, main.right) << "it stays where it was created, over the main window";
    background->SetWindowPos(static_cast<HWND>(nullptr), 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    driver.PumpUntilIdle();
    RECT after{};
    favourites.GetWindowRect(&after);
    EXPECT_EQ(after.left, popup.left);
    EXPECT_EQ(after.top, popup.top);
}

// The pop-up's owner, recording the messages that reach it.
class RecordingOwner : public CDialog {
public:
    RecordingOwner() : CDialog(wnd::kTemplateUpdatingDlg) {
        for (UINT message : {kMsgStartUpdate, wnd::kMsgIntroPage, kMsgServerList, kMsgQuit, wnd::kMsgTrayNotify,
                             UINT{0x82E0}, kMsgStageResult})
            m_map.On(message, [this, message](WPARAM wParam, LPARAM lParam) -> LRESULT {
                received.push_back({message, wParam, lParam});
                return 0;
            });
    }
    ~RecordingOwner() override { DestroyWindow(); }
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Received&) const = default;
    };
    std::vector<Received> received;
};

TEST_F(WebButtonsTest, PopupHandsOnlyPayloadFreeMessagesToItsOwner) {
    SetSkinLayouts(layouts);
    RecordingOwner owner;
    ASSERT_TRUE(owner.Create(wnd::kTemplateUpdatingDlg));
    CShowRecentDlg popup(RecentPopups::kFavoriteBackground);
    ASSERT_TRUE(popup.CreatePopup(&owner));
    for (CWnd* target : {static_cast<CWnd*>(&popup), static_cast<CWnd*>(&popup.m_BtnClose)}) {
        target->PostMessage(kMsgStartUpdate, 3, 4);
        target->PostMessage(wnd::kMsgIntroPage, 0, 7);
        target->PostMessage(kMsgQuit, 0, 0);
        target->PostMessage(wnd::kMsgTrayNotify, 0, WM_LBUTTONUP);
        target->PostMessage(kMsgStageResult, 0x10001, 0);
        target->PostMessage(0x82E0, 1, 2);
        platform::PostWithPayload(target->m_hWnd, kMsgServerList, std::make_unique<std::string>("<list/>"), 1);
    }
    driver.PumpUntilIdle();
    using R = RecordingOwner::Received;
    EXPECT_EQ(
        owner.received,
        (std::vector<R>{
            {kMsgStartUpdate, 3, 4}, {wnd::kMsgIntroPage, 0, 7}, {kMsgStartUpdate, 3, 4}, {wnd::kMsgIntroPage, 0, 7}}));
}

} // namespace
