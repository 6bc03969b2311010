// The pop-up web dialog on the test web engine, headless: the addresses tried in turn, the growth to the first
// page, what a page may end it with, which pages get the bridge at all, and the start button's web login.
#include "core/files/ProgramFolder.h"
#include "core/files/ResourceBytes.h"
#include "core/serverlist/LauncherConfig.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Window.h"
#include "support/DebugLines.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"
#include "support/testwebengine/TestEngineAccess.h"
#include "ui/BuiltInPages.h"
#include "ui/ScriptBridge.h"
#include "ui/SkinTables.h"
#include "ui/ReferenceImage.h"
#include "ui/WebViewSettings.h"
#include "update/LauncherAppState.h"
#include "update/UpdateMessages.h"
#include "windows/MainBgWnd.h"
#include "windows/PopWebDlg.h"
#include "windows/SkinStartup.h"
#include "windows/WebLogin.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"
#include "windows/WindowTemplates.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using testsupport::TestEngineAccess;

constexpr UINT kMsgRunWhileUp = WM_USER + 91;

// A window of the test's own whose posted message is served by a dialog's modal loop: it runs the action once the
// dialog is shown (a message served while the dialog is still being made is posted again).
class LoopAction : public platform::WindowObject {
public:
    LoopAction(std::function<bool()> dialogShown, std::function<void()> action)
        : m_dialogShown(std::move(dialogShown)), m_action(std::move(action)) {
        CreateHandle();
        PostMessageW(GetHandle(), kMsgRunWhileUp, 0, 0);
    }
    LoopAction(CWnd& dialog, std::function<void()> action)
        : LoopAction([&dialog] { return dialog.m_hWnd && dialog.IsWindowVisible(); }, std::move(action)) {}
    ~LoopAction() override { DestroyWindow(GetHandle()); }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        if (message != kMsgRunWhileUp || !m_action)
            return 0;
        if (m_dialogShown())
            std::exchange(m_action, nullptr)();
        else if (++m_waits < 1000)
            PostMessageW(GetHandle(), kMsgRunWhileUp, 0, 0);
        else
            ADD_FAILURE() << "the dialog never showed";
        return 0;
    }

private:
    std::function<bool()> m_dialogShown;
    std::function<void()> m_action;
    int m_waits = 0;
};

// The pop-up web dialog shown now, or null.
CPopWebDlg* ShownPopWeb() {
    CPopWebDlg* found = nullptr;
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* dialog = dynamic_cast<CPopWebDlg*>(CWnd::FromHandle(hwnd));
            if (dialog && dialog->IsWindowVisible()) {
                *reinterpret_cast<CPopWebDlg**>(param) = dialog;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The update engine's side the start button reaches.
class StartRecorder : public CUpdateMgr {
public:
    void OnStartGameCommand(int list, int index) override { starts.emplace_back(list, index); }
    std::vector<std::pair<int, int>> starts;
};

struct ModalRun {
    int result = 0;
    bool stayedOpen = false; // the action left the dialog up; the test closed it
};

class PopWebTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(InitSkinLayouts(layouts, L""));
        SetSkinLayouts(layouts);
        if (GetTextTable().empty())
            LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
        savedProgramFolder = GetProgramFolder();
        const std::string engineFolder = TEST_WEB_ENGINE_DIR;
        SetProgramFolder(std::wstring(engineFolder.begin(), engineFolder.end()));
        ASSERT_TRUE(InitWebEngine());
        RegisterPopWebDlgTemplate();
        owner.CreateEx(0, L"Owner", L"", WS_POPUP | WS_VISIBLE, MakeRect(200, 100, 800, 560), nullptr, 0);
        LauncherConfig config;
        config.lognurl = "https://login.example.com/web;https://login2.example.com/web";
        config.wndpaymoney = "http://pay.example.net/charge";
        AllowOperatorPageHosts(config);
        GetLauncherAppState().loginCommand.clear();
        driver.PumpUntilIdle();
    }
    void TearDown() override {
        owner.DestroyWindow();
        driver.PumpUntilIdle();
        // The test engine keeps its views until told to free them (LeakSanitizer counts them otherwise).
        access.destroyViews();
        TheWebViewSettings().bridgeHosts.Clear();
        GetLauncherAppState().loginCommand.clear();
        SetProgramFolder(savedProgramFolder);
        ClearSkinLayouts();
    }

    // Runs the dialog on `urls` over the owner; `whileUp` acts on it from inside its modal loop. A dialog still
    // up once the loop has served what the action queued is closed then.
    ModalRun Run(const std::string& urls, const std::function<void(CPopWebDlg&)>& whileUp) {
        CPopWebDlg dialog(&owner, false);
        dialog.m_strUrl = urls;
        ModalRun run;
        std::unique_ptr<LoopAction> closer;
        auto action = std::make_unique<LoopAction>(dialog, [&] {
            whileUp(dialog);
            closer = std::make_unique<LoopAction>(dialog, [&] {
                run.stayedOpen = true;
                dialog.EndDialog(IDABORT);
            });
        });
        run.result = static_cast<int>(dialog.DoModal());
        action.reset();
        closer.reset();
        driver.PumpUntilIdle();
        return run;
    }

    TestViewRecord View(CPopWebDlg& dialog) { return access.Describe(dialog.m_Web.View()); }
    // The loading page becomes ready: the dialog goes on to the first address.
    void LoadingPageReady(CPopWebDlg& dialog) {
        access.fireDocumentReady(dialog.m_Web.View());
        driver.PumpUntilIdle();
    }
    // The address the view shows loads (or fails) and its document becomes ready.
    void PageLoads(CPopWebDlg& dialog) {
        const wkeWebView view = dialog.m_Web.View();
        access.fireLoadingFinish(view, View(dialog).url, WKE_LOADING_SUCCEEDED, "");
        access.fireDocumentReady(view);
        driver.PumpUntilIdle();
    }
    void PageFails(CPopWebDlg& dialog, const std::string& url) {
        access.fireLoadingFinish(dialog.m_Web.View(), url.c_str(), WKE_LOADING_FAILED, "connection refused");
        driver.PumpUntilIdle();
    }
    int CallExternal(CPopWebDlg& dialog, const char* name, std::vector<const char*> args) {
        const int result =
            access.callExternal(dialog.m_Web.View(), name, args.data(), static_cast<int>(args.size()));
        driver.PumpUntilIdle();
        return result;
    }

    std::array<WindowLayout, kSkinWindowCount> layouts;
    std::wstring savedProgramFolder;
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver{{1920, 1040}};
    TestEngineAccess access{TEST_WEB_ENGINE_DIR};
    CWnd owner;
};

TEST_F(PopWebTest, TriesEachAddressInTurnAndStopsAtTheNotFoundPage) {
    const struct {
        const char* urls;
        std::vector<std::string> tried; // every address fails
    } cases[] = {
        {"https://a.example.com/;https://b.example.com/", {"https://a.example.com/", "https://b.example.com/"}},
        // An empty entry ends the list: B is never tried.
        {"https://a.example.com/;;https://b.example.com/", {"https://a.example.com/"}},
        {"https://a.example.com/;", {"https://a.example.com/"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urls);
        std::vector<std::string> tried;
        std::string finalHtml;
        const ModalRun run = Run(c.urls, [&](CPopWebDlg& dialog) {
            EXPECT_EQ(std::string(View(dialog).html), Gb18030ToUtf8(g_strHtmlLoading));
            LoadingPageReady(dialog);
            while (dialog.m_Web.ContentModeNow() == CGdipMiniWeb::kPageUrl && tried.size() < 5) {
                tried.push_back(View(dialog).url);
                PageFails(dialog, tried.back());
            }
            finalHtml = View(dialog).html;
        });
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(finalHtml, Gb18030ToUtf8(g_strHtml404));
        // The not-found page stays until the player closes it.
        EXPECT_TRUE(run.stayedOpen);
    }
}

TEST_F(PopWebTest, OnlyTheFailureOfThePageItselfMovesOn) {
    std::string shown;
    Run("https://a.example.com/index;https://b.example.com/", [&](CPopWebDlg& dialog) {
        LoadingPageReady(dialog);
        // A picture of the page fails: the page stays.
        PageFails(dialog, "https://cdn.example.com/logo.png");
        EXPECT_EQ(std::string(View(dialog).url), "https://a.example.com/index");
        // The engine reports the page's address with a query added: still the page.
        PageFails(dialog, "https://a.example.com/index?from=launcher");
        shown = View(dialog).url;
    });
    EXPECT_EQ(shown, "https://b.example.com/");
}

// A built-in page fails only when the web process showing it ended (one that hung while the dialog opened, say):
// the dialog shows the not-found page, and shows it again when that page's own process ends.
TEST_F(PopWebTest, ABuiltInPageThatFailsGivesWayToTheNotFoundPage) {
    for (const bool loadingPage : {true, false}) {
        SCOPED_TRACE(loadingPage ? "the loading page" : "the not-found page");
        int loads = 0;
        int mode = -1;
        std::string html;
        Run("https://a.example.com/", [&](CPopWebDlg& dialog) {
            if (!loadingPage) {
                LoadingPageReady(dialog);
                PageFails(dialog, "https://a.example.com/");
            }
            loads = View(dialog).loadCount;
            PageFails(dialog, "about:blank");
            loads = View(dialog).loadCount - loads;
            mode = dialog.m_Web.ContentModeNow();
            html = View(dialog).html;
        });
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(mode, CGdipMiniWeb::kPage404);
        EXPECT_EQ(html, Gb18030ToUtf8(g_strHtml404));
    }
}

TEST_F(PopWebTest, ThePageGoesToWebAddressesOnly) {
    testsupport::DebugLines log;
    std::vector<std::pair<std::string, bool>> answers;
    Run("https://a.example.com/", [&](CPopWebDlg& dialog) {
        LoadingPageReady(dialog);
        PageLoads(dialog);
        for (const char* url : {"data:text/html,<script>alert(1)</script>", "file:///etc/passwd",
                                "javascript:alert(1)", "about:config", "https://b.example.com/next"})
            answers.emplace_back(url, access.fireNavigation(dialog.m_Web.View(), WKE_NAVIGATION_TYPE_LINKCLICK, url));
    });
    for (const auto& [url, went] : answers)
        EXPECT_EQ(went, url.rfind("https:", 0) == 0) << url;
    EXPECT_EQ(log.Count(L"web page: refused to go to"), 4);
}

TEST_F(PopWebTest, GrowsOnceToTheFirstPageWithinTheWorkArea) {
    // The built-in skin: a 351 x 383 dialog whose web area is 324 x 321 at (13, 50); the work area is the
    // driver's 1920 x 1040 screen.
    const struct {
        SIZE content;
        SIZE dialog;
        SIZE web;
    } cases[] = {
        {{500, 900}, {527, 962}, {500, 900}},
        {{200, 100}, {351, 383}, {324, 321}},
        // Taller than the work area: the web area grows to the work area's height at most.
        {{500, 5000}, {527, 383 + 1040 - 321}, {500, 1040}},
        {{4000, 300}, {351 + 1920 - 324, 383}, {1920, 321}},
        // A page that reports no size leaves the dialog as it is.
        {{0, 900}, {351, 383}, {324, 321}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.content.cx) + "x" + std::to_string(c.content.cy));
        RECT window{}, web{}, close{};
        RECT after{};
        Run("https://a.example.com/", [&](CPopWebDlg& dialog) {
            EXPECT_TRUE(dialog.IsTiled());
            // Over the owner (200, 100, 800 x 560): centred across, twice the room below as above.
            RECT placed;
            dialog.GetWindowRect(&placed);
            EXPECT_EQ(placed, MakeRect(200 + (800 - 351) / 2, 100 + (560 - 383) * 2 / 3, 351, 383));
            LoadingPageReady(dialog);
            access.setContentSize(dialog.m_Web.View(), c.content.cx, c.content.cy);
            PageLoads(dialog);
            dialog.GetWindowRect(&window);
            dialog.m_Web.GetWindowRect(&web);
            dialog.m_BtnClose.GetWindowRect(&close);
            EXPECT_EQ(View(dialog).width, web.Width());
            EXPECT_EQ(View(dialog).height, web.Height());
            // Later pages in the dialog leave its size alone.
            access.setContentSize(dialog.m_Web.View(), 1200, 1000);
            access.fireNavigation(dialog.m_Web.View(), WKE_NAVIGATION_TYPE_LINKCLICK, "https://a.example.com/2");
            PageLoads(dialog);
            dialog.GetWindowRect(&after);
        });
        EXPECT_EQ(window.Width(), c.dialog.cx);
        EXPECT_EQ(window.Height(), c.dialog.cy);
        EXPECT_EQ(web.Width(), c.web.cx);
        EXPECT_EQ(web.Height(), c.web.cy);
        // The close button keeps its distance from the right edge; the dialog never starts above the screen.
        EXPECT_EQ(window.right - close.left, 351 - 311);
        EXPECT_GE(window.top, 0);
        EXPECT_EQ(after, window);
    }
}

TEST_F(PopWebTest, WhatThePageEndsTheDialogWith) {
    const struct {
        const char* name;
        std::function<void(PopWebTest&, CPopWebDlg&)> act;
        int result; // 0: the dialog stays up
        const wchar_t* loginCommand;
    } cases[] = {
        {"login", [](PopWebTest& t, CPopWebDlg& d) { t.CallExternal(d, "WebLogin", {"player1", "tok123"}); }, IDOK,
         L"AutoLogin user=player1 tock=tok123"},
        {"login in Chinese", [](PopWebTest& t, CPopWebDlg& d) { t.CallExternal(d, "WebLogin", {"玩家", "令牌"}); },
         IDOK, L"AutoLogin user=玩家 tock=令牌"},
        // Closing from the page is no login: the start that asked for it must not go on.
        {"close", [](PopWebTest& t, CPopWebDlg& d) { t.CallExternal(d, "WebCmd", {"close"}); }, IDCANCEL, L""},
        {"Close", [](PopWebTest& t, CPopWebDlg& d) { t.CallExternal(d, "WebCmd", {"Close"}); }, 0, L""},
        {"other command", [](PopWebTest& t, CPopWebDlg& d) { t.CallExternal(d, "WebCmd", {"open", "x"}); }, 0, L""},
        {"Enter", [](PopWebTest& t, CPopWebDlg&) { t.driver.PressKey(VK_RETURN); }, 0, L""},
        {"Escape", [](PopWebTest& t, CPopWebDlg&) { t.driver.PressKey(VK_ESCAPE); }, IDCANCEL, L""},
        {"close button",
         [](PopWebTest& t, CPopWebDlg& d) { t.driver.ClickControl(d, static_cast<int>(CPopWebDlg::kBtnClose)); },
         IDCANCEL, L""},
        // The first call ends the dialog; the texts of the second, still queued, go with the dialog.
        {"two logins",
         [](PopWebTest& t, CPopWebDlg& d) {
             const wkeWebView view = d.m_Web.View();
             const char* first[] = {"first", "t1"};
             const char* second[] = {"second", "t2"};
             t.access.callExternal(view, "WebLogin", first, 2);
             t.access.callExternal(view, "WebLogin", second, 2);
         },
         IDOK, L"AutoLogin user=first tock=t1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetLauncherAppState().loginCommand.clear();
        const ModalRun run = Run("https://login.example.com/web", [&](CPopWebDlg& dialog) {
            LoadingPageReady(dialog);
            PageLoads(dialog);
            c.act(*this, dialog);
        });
        EXPECT_EQ(run.stayedOpen, c.result == 0);
        if (c.result != 0) {
            EXPECT_EQ(run.result, c.result);
        }
        EXPECT_EQ(GetLauncherAppState().loginCommand, c.loginCommand);
    }
}

TEST_F(PopWebTest, LoginValuesThatWouldChangeTheGamesCommandLineAreRefused) {
    const struct {
        const char* user;
        const char* token;
    } refused[] = {
        {"player one", "tok"}, {"player", "to k"},      {"pl\"ayer", "tok"}, {"player", "t'ok"},
        {"player", "a=b"},     {"player", "tok\tx"},    {"player\n", "tok"}, {"player", "tok\x7f"},
        {"player", "tok\xc2\xa0"},  // no-break space
        {"player", "tok\xe3\x80\x80"},  // ideographic space
        {"player", "tok\xc2\x85"},  // a control character beyond ASCII
        {"player", "\xff\xfe"},  // not UTF-8
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.token);
        testsupport::DebugLines log;
        GetLauncherAppState().loginCommand = L"earlier";
        const ModalRun run = Run("https://login.example.com/web", [&](CPopWebDlg& dialog) {
            LoadingPageReady(dialog);
            PageLoads(dialog);
            CallExternal(dialog, "WebLogin", {c.user, c.token});
        });
        EXPECT_TRUE(run.stayedOpen);
        EXPECT_EQ(GetLauncherAppState().loginCommand, L"earlier");
        EXPECT_TRUE(log.Contains(L"网页登录被拒绝"));
        EXPECT_FALSE(log.Contains(L"tok"));
    }
    testsupport::DebugLines log;
    Run("https://login.example.com/web", [&](CPopWebDlg& dialog) {
        LoadingPageReady(dialog);
        PageLoads(dialog);
        CallExternal(dialog, "WebLogin", {"player", "secret-token"});
    });
    // Even an accepted token never reaches the log.
    EXPECT_FALSE(log.Contains(L"secret-token"));
}

TEST_F(PopWebTest, OnlyOperatorPagesOverHttpsOrNamedHttpGetTheBridge) {
    // The operator named login.example.com and login2.example.com with https addresses, pay.example.net with an
    // http one.
    const struct {
        const char* page;
        const char* linkTo; // a link the page follows before calling; null: none
        bool bridge;
    } cases[] = {
        {"https://login.example.com/web", nullptr, true},
        {"https://LOGIN2.example.com:8443/x", nullptr, true},
        {"http://pay.example.net/charge", nullptr, true},
        {"http://login.example.com/web", nullptr, false},
        {"https://evil.example.org/", nullptr, false},
        {"https://login.example.com.evil.example.org/", nullptr, false},
        {"https://login.example.com/web", "https://evil.example.org/steal", false},
        {"https://login.example.com/web", "https://login2.example.com/next", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + (c.linkTo ? std::string(" -> ") + c.linkTo : std::string()));
        GetLauncherAppState().loginCommand.clear();
        int called = 0;
        const ModalRun run = Run(c.page, [&](CPopWebDlg& dialog) {
            LoadingPageReady(dialog);
            PageLoads(dialog);
            if (c.linkTo) {
                access.fireNavigation(dialog.m_Web.View(), WKE_NAVIGATION_TYPE_LINKCLICK, c.linkTo);
                PageLoads(dialog);
            }
            called = CallExternal(dialog, "WebLogin", {"player", "tok"});
        });
        EXPECT_EQ(called != kTestEngineNoExternal, c.bridge);
        EXPECT_EQ(run.stayedOpen, !c.bridge);
        EXPECT_EQ(GetLauncherAppState().loginCommand.empty(), !c.bridge);
    }
}

TEST_F(PopWebTest, TheFramesTilesEndFlushWithTheEdges) {
    // The built-in frame at its layout size (351 x 383, not a multiple of the 48-pixel tiles) with the title, and
    // grown to a page of 500 x 900. The web area stays blank: the test engine draws nothing.
    const struct {
        const char* reference;
        bool showTitle;
        SIZE content;
    } cases[] = {
        {"popweb_frame_layout_size", true, {0, 0}},
        {"popweb_frame_grown", false, {500, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        CPopWebDlg dialog(&owner, c.showTitle);
        dialog.m_strUrl = "https://login.example.com/web";
        LoopAction action(dialog, [&] {
            LoadingPageReady(dialog);
            access.setContentSize(dialog.m_Web.View(), c.content.cx, c.content.cy);
            PageLoads(dialog);
            testsupport::ExpectMatchesReference(*dialog.Render(), c.reference);
            dialog.EndDialog(IDCANCEL);
        });
        dialog.DoModal();
    }
}

TEST_F(PopWebTest, ALayoutSizeOfZeroOrLessGivesOneTile) {
    std::array<WindowLayout, kSkinWindowCount> odd = layouts;
    CUIProperty& background = odd[CPopWebDlg::kSkinWindow].props["ImgBackGround"];
    background.SizeX = 0;
    background.SizeY = -30;
    SetSkinLayouts(odd);
    CPopWebDlg dialog(&owner, false);
    LoopAction action(dialog, [&] {
        RECT window;
        dialog.GetWindowRect(&window);
        EXPECT_EQ(window.Width(), 48);
        EXPECT_EQ(window.Height(), 48);
        testsupport::ExpectMatchesReference(*dialog.Render(), "popweb_frame_one_tile");
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(PopWebTest, WithoutItsSkinTheDialogDoesNotOpen) {
    std::array<WindowLayout, kSkinWindowCount> broken = layouts;
    broken[CPopWebDlg::kSkinWindow].props.erase("LT");
    SetSkinLayouts(broken);
    EXPECT_EQ(RunPopWeb(&owner, "https://login.example.com/web", false), -1);
    broken[CPopWebDlg::kSkinWindow].props.erase("ImgBackGround");
    SetSkinLayouts(broken);
    EXPECT_EQ(RunPopWeb(&owner, "https://login.example.com/web", false), -1);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(PopWebTest, TheStartGoesOnOnlyAfterTheWebLogin) {
    RegisterLauncherWindowTemplates();
    // The main dialog keeps the game's settings files below the program folder (the engine is loaded already).
    testsupport::TempDir programDir;
    SetProgramFolder(programDir.wide());
    CUpdateSetting settings;
    SetUpdateSetting(&settings);
    auto recorder = std::make_unique<StartRecorder>();
    StartRecorder& engine = *recorder;
    CMainBgWnd background(std::move(recorder));
    background.m_MainDlg.runUpdateStart = [] {};
    background.m_MainDlg.is64BitSystem = [] { return true; };
    ASSERT_TRUE(background.Create(wnd::kTemplateBgWnd));
    background.ShowWindow(SW_SHOW);
    driver.PumpUntilIdle();
    testsupport::ServerListBuilder list;
    list.Launcher("1.0.0", "0123456789ABCDEF0123456789ABCDEF", "http://127.0.0.1/Vudazezore.exe", "");
    list.Option("groupid", "1").Option("lognurl", "https://login.example.com/web");
    list.GroupsXml(R"(<group id="1" expand="true"><name>电信区</name></group>)").Address("a", "10.0.0.1:7000");
    list.Server("电信一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "a"}, {"groupid", "1"}});
    platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList, ParseWholeServerList(list.Text()),
                              1);
    driver.PumpUntilIdle();
    CGdipTreeCtrl& tree = background.m_MainDlg.m_TreeSvrList;
    HTREEITEM server = tree.GetRootItem();
    while (server && tree.ItemHasChildren(server))
        server = tree.GetChildItem(server);
    ASSERT_NE(server, nullptr);
    tree.SelectItem(server);
    // The pop-up the start button opens: the login page loads, then does what the case says.
    int popUps = 0;
    std::function<void(CPopWebDlg&)> page;
    GetWindowSeams().runPopWeb = [&](CWnd* parent, const std::string& urls, bool showTitle) {
        ++popUps;
        LoopAction action([] { return ShownPopWeb() != nullptr; }, [&] {
            CPopWebDlg& dialog = *ShownPopWeb();
            LoadingPageReady(dialog);
            PageLoads(dialog);
            page(dialog);
        });
        return RunPopWeb(parent, urls, showTitle);
    };

    // What the login page does, and whether the start went on.
    const struct {
        const char* name;
        std::function<void(CPopWebDlg&)> act;
        size_t starts;
    } cases[] = {
        {"the page closes", [this](CPopWebDlg& d) { CallExternal(d, "WebCmd", {"close"}); }, 0},
        {"the player closes",
         [this](CPopWebDlg& d) { driver.ClickControl(d, static_cast<int>(CPopWebDlg::kBtnClose)); }, 0},
        {"refused login", [this](CPopWebDlg& d) {
             CallExternal(d, "WebLogin", {"player one", "tok"});
             d.EndDialog(IDCANCEL);
         }, 0},
        {"the page logs in", [this](CPopWebDlg& d) { CallExternal(d, "WebLogin", {"player1", "tok123"}); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int popUpsBefore = popUps;
        page = c.act;
        EXPECT_TRUE(driver.ClickControl(background.m_MainDlg, static_cast<int>(wnd::kBtnStartGame)));
        driver.PumpUntilIdle();
        EXPECT_EQ(popUps, popUpsBefore + 1);
        EXPECT_EQ(engine.starts.size(), c.starts);
    }
    EXPECT_EQ(GetLauncherAppState().loginCommand, L"AutoLogin user=player1 tock=tok123");
    EXPECT_EQ(engine.starts, (std::vector<std::pair<int, int>>{{0, 0}}));

    // Logged in, the next start needs no web login.
    driver.ClickControl(background.m_MainDlg, static_cast<int>(wnd::kBtnStartGame));
    driver.PumpUntilIdle();
    EXPECT_EQ(popUps, 4);
    EXPECT_EQ(engine.starts.size(), 2u);
    // No start was refused by a box (no server chosen, a closed area): only the web login decided.
    for (const auto& box : boxes.Shown())
        ADD_FAILURE() << "box: " << WideToUtf8(box.text);

    background.DestroyWindow();
    driver.PumpUntilIdle();
    ResetWindowSeams();
    SetUpdateSetting(nullptr);
}

} // namespace
