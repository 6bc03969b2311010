// The real engine library end to end: pages from a loopback server drawn in a web view of a real window on an
// Xvfb, the script bridge, failures, the content size, link clicks and a killed web process.
#include "webengine/RealEngineFixture.h"

#include "support/DebugLines.h"
#include "support/LoopbackPorts.h"
#include "support/ProcessLookup.h"
#include "support/TempDir.h"
#include "support/x11/XInput.h"
#include "windows/e2e/ScreenCompare.h"

#include "core/text/TextConv.h"
#include "platform/gui/present/XErrorTrap.h"
#include "ui/ScriptBridge.h"
#include "ui/WebEngine.h"
#include "ui/WebHostAllowList.h"

#include <gtest/gtest.h>

// Xlib's macros must come after gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

using testsupport::ChildProcesses;
using testsupport::PumpUntil;
using testsupport::WebViewHost;

namespace {

constexpr char kNotFoundPage[] =
    "<html><body style='margin:0;background:#2040c0'><p style='color:white'>页面没有找到</p></body></html>";

// The welcome page: a red block at (40, 30) of 120 x 80 and a line of Chinese text below it.
constexpr char kWelcomePage[] =
    "<html><head><meta charset='utf-8'></head><body style='margin:0;background:#ffffff'>"
    "<div style='position:absolute;left:40px;top:30px;width:120px;height:80px;background:#d02020'></div>"
    "<div style='position:absolute;left:40px;top:130px;font-size:28px;color:#000000'>欢迎来到龙腾服务器</div>"
    "</body></html>";

class RealEngine : public ::testing::Test {
protected:
    void SetUp() override {
        auto& world = testsupport::TheRealEngineWorld();
        if (!world.skipReason.empty())
            GTEST_SKIP() << world.skipReason;
        site = world.site.get();
        host = std::make_unique<WebViewHost>();
        ASSERT_NE(host->web.View(), nullptr);
    }
    void TearDown() override { host.reset(); }

    std::string Url(const std::string& path) const { return site->Url(path); }
    // A page of the site, served as text/html.
    void AddPage(const std::string& path, const std::string& html) { site->AddStatus(path, 200, html); }
    // The same page under another host name: a foreign site as far as the allow-list goes.
    std::string ForeignUrl(const std::string& path) const {
        return "http://localhost:" + std::to_string(site->port()) + path;
    }

    // Loads an address and waits until the page reported its document ready.
    bool Show(const std::string& url) {
        const size_t before = host->readyUrls.size();
        host->web.LoadURL(url);
        // Generous: the first page of a test program also starts WebKit's processes.
        return PumpUntil([&] { return host->readyUrls.size() > before; }, std::chrono::seconds(90));
    }

    // Keeps `title` set to the page's title from now on. A test listens before it loads the page: one pump can
    // deliver a page's ready and its new title together, and a title reported before anybody listens is gone.
    void WatchTitle(std::string& title) {
        host->web.OnTitleChanged(reinterpret_cast<wkeEventCallback>(+[](wkeWebView, void* param, wkeString text) {
                                     *static_cast<std::string*>(param) = TheWebEngine().GetString(text);
                                 }),
                                 &title);
    }

    // The view's window as the window layer shows it (the last frame copied from the engine).
    std::unique_ptr<gui::Bitmap> ViewPixels() { return host->Render(); }

    // Waits until the pixel of the host window at `point` has the colour (within a small tolerance).
    bool WaitForColour(POINT point, gui::Argb colour) {
        return PumpUntil([&] {
            auto pixels = ViewPixels();
            return testsupport::NearColour(pixels->Pixel(point.x, point.y), colour);
        });
    }

    testsupport::HttpTestServer* site = nullptr;
    std::unique_ptr<WebViewHost> host;
};

// A script's string literal of `text`.
std::string ScriptText(const std::string& text) {
    std::string literal = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

// A real left click at a point of the screen.
void ClickOnScreen(POINT point) {
    Display* connection = XOpenDisplay(testsupport::TheRealEngineWorld().xvfb->Display().c_str());
    ASSERT_NE(connection, nullptr);
    XTestFakeMotionEvent(connection, -1, point.x, point.y, CurrentTime);
    XTestFakeButtonEvent(connection, 1, True, CurrentTime);
    XTestFakeButtonEvent(connection, 1, False, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
}

// The screen's `area` as another program sees it.
std::unique_ptr<gui::Bitmap> GrabScreen(const std::string& display, const RECT& area) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return nullptr;
    auto bitmap = testsupport::Screenshot(connection, 0, area);
    XCloseDisplay(connection);
    return bitmap;
}

} // namespace

TEST_F(RealEngine, PageFromTheSiteIsDrawnInTheViewOnTheScreen) {
    AddPage("/welcome.html", kWelcomePage);
    ASSERT_TRUE(Show(Url("/welcome.html")));
    const RECT view = WebViewHost::ViewPlace();
    const POINT blockCentre{view.left + 40 + 60, view.top + 30 + 40};
    ASSERT_TRUE(WaitForColour(blockCentre, 0xFFD02020)) << "the red block never reached the window";
    auto& world = testsupport::TheRealEngineWorld();
    world.presenter->Sync();
    ASSERT_TRUE(PumpUntil([&] {
        world.presenter->Sync();
        auto shot = GrabScreen(world.xvfb->Display(), MakeRect(0, 0, 480, 360));
        return shot && testsupport::NearColour(shot->Pixel(blockCentre.x, blockCentre.y), 0xFFD02020);
    })) << "the screen never showed the block";
    auto shot = GrabScreen(world.xvfb->Display(), MakeRect(0, 0, 480, 360));
    ASSERT_TRUE(shot);
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        shot->SavePng(std::filesystem::path(folder) / "webengine_welcome.png");
    // Outside the view the host's own colour; in the view white page, the block, and dark text pixels below it.
    EXPECT_TRUE(testsupport::NearColour(shot->Pixel(5, 5), 0xFF283C5A));
    EXPECT_TRUE(testsupport::NearColour(shot->Pixel(view.left + 10, view.top + 10), 0xFFFFFFFF));
    EXPECT_TRUE(testsupport::NearColour(shot->Pixel(view.left + 39 - 4, view.top + 70), 0xFFFFFFFF));
    int dark = 0;
    for (int y = view.top + 130; y < view.top + 175; ++y)
        for (int x = view.left + 40; x < view.left + 300; ++x)
            dark += (shot->Pixel(x, y) & 0xFF) < 80 ? 1 : 0;
    EXPECT_GT(dark, 200) << "no text drawn below the block";
    EXPECT_EQ(host->readyUrls.back(), Url("/welcome.html"));
    EXPECT_TRUE(PumpUntil([&] { return !host->finishes.empty(); }));
    EXPECT_EQ(host->finishes.back().result, WKE_LOADING_SUCCEEDED);
}

// The library of the process-wide X error handler now installed ("" when it is not in a library).
static std::string ErrorHandlerLibrary() {
    const XErrorHandler current = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSetErrorHandler(current);
    Dl_info info{};
    return current && dladdr(reinterpret_cast<void*>(current), &info) && info.dli_fname ? info.dli_fname : "";
}

// GTK, started by the engine library, takes Xlib's one error handler for the whole process, and that handler ignores
// the errors of connections GTK did not open. The launcher's connection still learns of its errors: a trapped
// request gets its error, and an error of a request not trapped is logged.
TEST_F(RealEngine, TheLaunchersConnectionSeesItsXErrorsWhileGtksHandlerIsInstalled) {
    AddPage("/welcome.html", kWelcomePage);
    ASSERT_TRUE(Show(Url("/welcome.html")));
    ASSERT_TRUE(testsupport::WaitUntil([] { return ErrorHandlerLibrary().find("libgdk-3") != std::string::npos; }))
        << "the handler installed is in " << ErrorHandlerLibrary();
    Display* display = XOpenDisplay(testsupport::TheRealEngineWorld().xvfb->Display().c_str());
    ASSERT_NE(display, nullptr);
    gui::WatchXErrors(display);
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    EXPECT_EQ(gui::TrappedXErrors(display, [&] { XMapWindow(display, gone); }), BadWindow);
    {
        testsupport::DebugLines lines;
        XMapWindow(display, gone);
        XSync(display, False);
        EXPECT_TRUE(lines.Contains(L"X error: BadWindow")) << "the error of a request not trapped went unlogged";
    }
    EXPECT_EQ(gui::TrappedXErrors(display, [&] { XUnmapWindow(display, DefaultRootWindow(display)); }), 0);
    XCloseDisplay(display);
}

TEST_F(RealEngine, OnlyAllowedPagesReachTheBridge) {
    const std::string callingPage = "<html><body><script>"
                                    "window.addEventListener('load', function () { setTimeout(function () {"
                                    "  window.external.WebLogin('user', 'token'); document.title = 'called'; }, 0); });"
                                    "</script></body></html>";
    AddPage("/login.html", callingPage);
    WebHostAllowList hosts;
    hosts.Add(Url("/"));
    std::vector<std::pair<std::string, std::string>> logins;
    host->onReady = [&] { DefineExternal(host->web.View(), host->m_hWnd, hosts); };
    host->OnOwnMessage(kMsgWebLogin, [&](WPARAM wParam, LPARAM lParam) {
        BridgeTexts texts = TakeBridgeTexts(wParam, lParam);
        logins.emplace_back(texts.first, texts.second);
    });
    std::string title;
    WatchTitle(title);

    ASSERT_TRUE(Show(Url("/login.html")));
    ASSERT_TRUE(PumpUntil([&] { return !logins.empty() && title == "called"; }));
    EXPECT_EQ(logins[0], (std::pair<std::string, std::string>{"user", "token"}));

    // The same page from a host the list does not name: its call reaches nothing.
    logins.clear();
    title.clear();
    ASSERT_TRUE(Show(ForeignUrl("/login.html")));
    ASSERT_TRUE(PumpUntil([&] { return title == "called"; }));
    PumpUntil([&] { return !logins.empty(); }, std::chrono::milliseconds(500));
    EXPECT_TRUE(logins.empty());

    // An allowed address that redirects to the foreign host: the page it ends on gets nothing either.
    site->AddRedirectChain("/hop", 1, ForeignUrl("/login.html"));
    title.clear();
    ASSERT_TRUE(Show(Url("/hop")));
    EXPECT_EQ(host->readyUrls.back(), ForeignUrl("/login.html"));
    ASSERT_TRUE(PumpUntil([&] { return title == "called"; }));
    PumpUntil([&] { return !logins.empty(); }, std::chrono::milliseconds(500));
    EXPECT_TRUE(logins.empty());
}

// A page off the allow-list that calls the bridge in a loop: its calls reach nothing, and the log holds one
// line for the first and one with the count when the page ends, not a line per call.
TEST_F(RealEngine, RefusedCallsOfAPageAreLoggedOnceWithTheirCount) {
    AddPage("/loop.html", "<html><body><script>window.addEventListener('load', function () {"
                          "  for (var i = 0; i < 5000; ++i) window.external.WebLogin('user', 'token');"
                          "  document.title = 'done'; });</script></body></html>");
    AddPage("/next.html", "<html><body>next</body></html>");
    WebHostAllowList nobody;
    host->onReady = [&] { DefineExternal(host->web.View(), host->m_hWnd, nobody); };
    std::string title;
    WatchTitle(title);
    testsupport::DebugLines log;
    ASSERT_TRUE(Show(Url("/loop.html")));
    ASSERT_TRUE(PumpUntil([&] { return title == "done"; }));
    // The page ends: its count is logged.
    ASSERT_TRUE(Show(Url("/next.html")));
    const std::wstring page = L"the page " + Utf8ToWide(Url("/loop.html"));
    EXPECT_TRUE(PumpUntil([&] { return log.Contains(page + L" was refused 5000 times in all"); }));
    EXPECT_EQ(log.Count(L"a call of external.WebLogin, which the launcher did not give"), 1);
    EXPECT_EQ(log.Count(L"web engine: "), 2);
}

// Views made one after another, each once the last one drew, as the launcher's windows open: every view shows
// its own page filling its own size and reaches the bridge, whether the engine made it then or ahead of time.
TEST_F(RealEngine, ViewsMadeOneAfterAnotherShowTheirOwnPageAndReachTheBridge) {
    struct Case {
        const char* path;
        const char* background;
        gui::Argb colour;
        RECT place;
    };
    const Case cases[] = {{"/first.html", "#c02020", 0xFFC02020, WebViewHost::ViewPlace()},
                          {"/second.html", "#20a020", 0xFF20A020, {10, 10, 10 + 500, 10 + 350}},
                          {"/third.html", "#2020c0", 0xFF2020C0, {10, 10, 10 + 300, 10 + 200}}};
    WebHostAllowList allowed;
    allowed.Add(Url("/"));
    std::vector<std::unique_ptr<WebViewHost>> views;
    std::vector<std::string> callers;
    for (const Case& c : cases) {
        AddPage(c.path, std::string("<html><body style='margin:0;background:") + c.background +
                            "'><script>window.addEventListener('load', function () { setTimeout(function () {"
                            "  window.external.WebLogin(location.pathname, 'token'); }, 0); });"
                            "</script></body></html>");
        views.push_back(std::make_unique<WebViewHost>(c.place));
        WebViewHost* view = views.back().get();
        view->onReady = [&allowed, view] { DefineExternal(view->web.View(), view->m_hWnd, allowed); };
        view->OnOwnMessage(kMsgWebLogin, [&callers](WPARAM wParam, LPARAM lParam) {
            callers.push_back(TakeBridgeTexts(wParam, lParam).first);
        });
        view->web.LoadURL(Url(c.path));
        ASSERT_TRUE(PumpUntil([&] { return !callers.empty() && callers.back() == c.path; })) << c.path;
        EXPECT_EQ(view->readyUrls.back(), Url(c.path));
        const POINT farCorner{c.place.right - 5, c.place.bottom - 5};
        EXPECT_TRUE(PumpUntil([&] {
            return testsupport::NearColour(view->Render()->Pixel(farCorner.x, farCorner.y), c.colour);
        })) << c.path
            << " does not fill its view";
        // Time for the engine to set the next view up ahead, as between two windows opening.
        PumpUntil([] { return false; }, std::chrono::seconds(3));
    }
    EXPECT_EQ(callers, (std::vector<std::string>{"/first.html", "/second.html", "/third.html"}));
}

TEST_F(RealEngine, FailedAddressEndsInTheNotFoundPage) {
    host->onReady = nullptr;
    host->web.LoadURL("http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/closed.html");
    ASSERT_TRUE(PumpUntil([&] { return !host->finishes.empty(); }));
    EXPECT_EQ(host->finishes.back().result, WKE_LOADING_FAILED);
    EXPECT_FALSE(host->finishes.back().reason.empty());
    // What the launcher's windows do on a failure: the built-in not-found page.
    host->web.LoadHTML(kNotFoundPage, CGdipMiniWeb::kPage404);
    const RECT view = WebViewHost::ViewPlace();
    EXPECT_TRUE(WaitForColour({view.left + 200, view.top + 200}, 0xFF2040C0));
}

TEST_F(RealEngine, ContentSizeOfATallPage) {
    AddPage("/tall.html", "<html><body style='margin:0'><div style='width:500px;height:900px;"
                          "background:#80c080'></div></body></html>");
    ASSERT_TRUE(Show(Url("/tall.html")));
    const wkeWebView view = host->web.View();
    EXPECT_TRUE(PumpUntil([&] {
        return TheWebEngine().GetContentWidth(view) == 500 && TheWebEngine().GetContentHeight(view) == 900;
    })) << TheWebEngine().GetContentWidth(view)
        << " x " << TheWebEngine().GetContentHeight(view);
}

TEST_F(RealEngine, ClickOnALinkReachesTheNavigationCallback) {
    AddPage("/links.html", "<html><body style='margin:0'><a id='next' href='/next.html' style='display:block;"
                           "position:absolute;left:0;top:0;width:200px;height:100px;background:#20a020'>next</a>"
                           "</body></html>");
    AddPage("/next.html", "<html><body>next</body></html>");
    ASSERT_TRUE(Show(Url("/links.html")));
    const RECT view = WebViewHost::ViewPlace();
    ASSERT_TRUE(WaitForColour({view.left + 100, view.top + 80}, 0xFF20A020));
    host->navigations.clear();
    host->allowNavigation = false;
    // A real click on the screen: X server, presenter, the view's window, the engine.
    auto& world = testsupport::TheRealEngineWorld();
    Display* connection = XOpenDisplay(world.xvfb->Display().c_str());
    ASSERT_NE(connection, nullptr);
    XTestFakeMotionEvent(connection, -1, view.left + 100, view.top + 50, CurrentTime);
    XTestFakeButtonEvent(connection, 1, True, CurrentTime);
    XTestFakeButtonEvent(connection, 1, False, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
    ASSERT_TRUE(PumpUntil([&] { return !host->navigations.empty(); }));
    EXPECT_EQ(host->navigations[0].first, WKE_NAVIGATION_TYPE_LINKCLICK);
    EXPECT_EQ(host->navigations[0].second, Url("/next.html"));
    // Vetoed: the view stays on the page.
    PumpUntil([&] { return host->readyUrls.back() != Url("/links.html"); }, std::chrono::milliseconds(500));
    EXPECT_EQ(host->readyUrls.back(), Url("/links.html"));
}

// The web process is killed while the view shows a page it came to from the launcher's address by one way or
// another: the view hears that the launcher's own address failed (the launcher's windows recover from that, and
// would take another address as a part of the page failing), the log says once what happened and on which page,
// and the next load shows in a new web process.
TEST_F(RealEngine, AKilledWebProcessFailsTheAddressTheLauncherLoaded) {
    AddPage("/victim.html", kWelcomePage);
    AddPage("/by-link.html", "<html><body style='margin:0'><a href='/victim.html' style='display:block;"
                             "position:absolute;left:0;top:0;width:200px;height:100px;background:#20a020'>go</a>"
                             "</body></html>");
    AddPage("/by-script.html", "<html><body><script>window.addEventListener('load', function () {"
                               " setTimeout(function () { location.href = '/victim.html'; }, 0); });"
                               "</script></body></html>");
    site->AddRedirectChain("/by-redirect", 1, Url("/victim.html"));
    const struct {
        const char* load;
        bool click; // the player follows the page's link
    } cases[] = {{"/victim.html", false}, {"/by-link.html", true}, {"/by-script.html", false}, {"/by-redirect", false}};
    const RECT view = WebViewHost::ViewPlace();
    const std::string victim = Url("/victim.html");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.load);
        host->finishes.clear();
        host->web.LoadURL(Url(c.load));
        if (c.click) {
            ASSERT_TRUE(WaitForColour({view.left + 100, view.top + 50}, 0xFF20A020));
            ClickOnScreen({view.left + 100, view.top + 50});
        }
        // The page it came to has loaded.
        ASSERT_TRUE(PumpUntil(
            [&] {
                return !host->finishes.empty() && host->finishes.back().url == victim &&
                       host->finishes.back().result == WKE_LOADING_SUCCEEDED;
            },
            std::chrono::seconds(60)));
        ASSERT_TRUE(WaitForColour({view.left + 100, view.top + 70}, 0xFFD02020));
        testsupport::DebugLines log;
        host->finishes.clear();
        for (pid_t pid : ChildProcesses("WebKitWebProces"))
            kill(pid, SIGKILL);
        ASSERT_TRUE(PumpUntil([&] { return !host->finishes.empty(); }));
        EXPECT_EQ(host->finishes.back().url, Url(c.load));
        EXPECT_EQ(host->finishes.back().result, WKE_LOADING_FAILED);
        EXPECT_NE(host->finishes.back().reason.find("crashed"), std::string::npos) << host->finishes.back().reason;
        EXPECT_EQ(log.Count(L"web engine: the web process crashed while showing " + Utf8ToWide(victim) + L";"), 1)
            << log.Text();
        EXPECT_EQ(log.Count(L"web engine: "), 1) << log.Text();
        EXPECT_EQ(host->finishes.size(), 1u);
    }
    // What the launcher's windows do then: the not-found page, in a new web process.
    host->web.LoadHTML(kNotFoundPage, CGdipMiniWeb::kPage404);
    EXPECT_TRUE(WaitForColour({view.left + 200, view.top + 200}, 0xFF2040C0));
}

// A page that keeps the web process busy for longer than WebKit waits for an answer to input (3 s) comes back and
// goes on: a slow machine's or a heavy page's pause is not a hang. A page that never comes back is stopped after
// the grace, and the view hears that its page failed.
class RealEnginePause : public RealEngine {
protected:
    // A page that turns green once its script's pause is over. It names itself "pausing" just before the pause,
    // which starts in the task after that.
    void AddPausingPage(const std::string& path, const std::string& pause) {
        AddPage(path, "<html><body style='margin:0;background:#2040c0'><script>window.addEventListener('load', "
                      "function () { setTimeout(function () { document.title = 'pausing'; setTimeout(function () { " +
                          pause + " document.body.style.background = '#20a020'; }, 0); }, 200); });</script>"
                                  "</body></html>");
    }
    // Shows the page and clicks into it once its pause has begun: WebKit waits for the web process to take the
    // clicks. The clicks reach the web process after the task of the pause, however late the machine runs it.
    void ShowAndClickDuringThePause(const std::string& path) {
        WatchTitle(title);
        ASSERT_TRUE(Show(Url(path)));
        // The page's own load has ended and its pause is coming.
        ASSERT_TRUE(PumpUntil([&] { return !host->finishes.empty() && title == "pausing"; }));
        host->finishes.clear();
        for (int click = 0; click < 2; ++click) {
            PumpUntil([] { return false; }, std::chrono::milliseconds(300));
            ClickOnScreen(InView());
        }
    }
    static POINT InView() { return {WebViewHost::ViewPlace().left + 200, WebViewHost::ViewPlace().top + 200}; }

    testsupport::DebugLines log;
    std::string title;
};

TEST_F(RealEnginePause, ABusyWebProcessIsWaitedFor) {
    AddPausingPage("/busy.html", "var end = Date.now() + 6000; while (Date.now() < end) {}");
    ASSERT_NO_FATAL_FAILURE(ShowAndClickDuringThePause("/busy.html"));
    EXPECT_TRUE(WaitForColour(InView(), 0xFF20A020)) << "the busy page did not come back";
    EXPECT_FALSE(log.Contains(L"stopped answering"));
    EXPECT_TRUE(host->finishes.empty());
}

TEST_F(RealEnginePause, AHungWebProcessIsStopped) {
    AddPausingPage("/hung.html", "for (;;) {}");
    ASSERT_NO_FATAL_FAILURE(ShowAndClickDuringThePause("/hung.html"));
    EXPECT_TRUE(PumpUntil([&] { return log.Contains(L"web engine: the web process stopped answering"); },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(PumpUntil([&] { return !host->finishes.empty(); }));
    EXPECT_EQ(host->finishes.back().result, WKE_LOADING_FAILED);
}

// The page hangs in its handler of the player's click, and the web process took a load of another view of it
// just before (a window of the launcher opening, a view's page loading late on a busy machine): WebKit times the
// load and the click with one timer per process, which the load's end stops, so WebKit never reports the stuck
// process. The load and the click both wait behind a short pause of the page, so the process takes them in turn.
TEST_F(RealEnginePause, AHungWebProcessIsStoppedWhenAnotherViewsLoadCameJustBefore) {
    AddPage("/other.html", "<html><body>other</body></html>");
    // A small view whose window leaves the hung page's view uncovered; it shares the first view's web process.
    WebViewHost other(RECT{0, 0, 1, 1});
    other.web.LoadURL(Url("/other.html"));
    ASSERT_TRUE(PumpUntil([&] { return !other.readyUrls.empty(); }, std::chrono::seconds(90)));
    AddPage("/hang-on-click.html",
            "<html><body style='margin:0;background:#2040c0'><script>"
            "document.addEventListener('mousedown', function () { for (;;) {} });"
            "window.addEventListener('load', function () { setTimeout(function () { document.title = 'pausing';"
            " setTimeout(function () { var end = Date.now() + 1500; while (Date.now() < end) {} }, 0); }, 200); });"
            "</script></body></html>");
    WatchTitle(title);
    ASSERT_TRUE(Show(Url("/hang-on-click.html")));
    ASSERT_TRUE(PumpUntil([&] { return title == "pausing"; }));
    host->finishes.clear();
    other.web.LoadURL(Url("/other.html?again"));
    ClickOnScreen(InView());
    EXPECT_TRUE(PumpUntil([&] { return log.Contains(L"web engine: the web process stopped answering"); },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(PumpUntil([&] { return !host->finishes.empty(); }));
    EXPECT_EQ(host->finishes.back().result, WKE_LOADING_FAILED);
}

// Every way a page may try to leave for an address that is not a web address, in a view whose navigation
// callback lets navigations go on (as the main window's introduction view does for all but link clicks) and in
// one with the pop-up web dialog's callback: the view stays on its page, no launcher callback hears of the
// address, and the refusal is logged once. A javascript: address that stays in the page (a link of the page, a
// script's navigation) is that page's own script and runs in it; one for a new window is refused. WebKit stops a
// script's file: address itself, and opens no window a script asks for.
TEST_F(RealEngine, OnlyWebAddressesWhateverThePageTries) {
    testsupport::TempDir files;
    testsupport::WriteFile(files / "local.html", "<html><body style='background:#ff0000'>local</body></html>");
    enum class Way { Link, NewWindow, Script, Open };
    enum class Outcome { Refused, StoppedByWebKit, RunsInItsPage };
    struct Case {
        std::string target;
        Way way;
        Outcome outcome;
    };
    const std::string data = "data:text/html,<body style='background:red'>data</body>";
    const std::string file = "file://" + (files / "local.html").string();
    const std::string script = "javascript:document.body.style.background='red';void(0)";
    const std::string about = "about:srcdoc";
    std::vector<Case> cases;
    for (const std::string& target : {data, file, script, about})
        for (Way way : {Way::Link, Way::NewWindow, Way::Script, Way::Open})
            cases.push_back({target, way, Outcome::Refused});
    for (Case& c : cases) {
        if ((c.way == Way::Script && c.target == file) || c.way == Way::Open)
            c.outcome = Outcome::StoppedByWebKit;
        if ((c.way == Way::Script || c.way == Way::Link) && c.target == script)
            c.outcome = Outcome::RunsInItsPage;
    }
    const char* const wayNames[] = {"link", "target=_blank", "script", "window.open"};

    std::vector<std::string> urlChanges;
    host->web.OnURLChanged(reinterpret_cast<wkeEventCallback>(+[](wkeWebView, void* param, wkeString text) {
                               static_cast<std::vector<std::string>*>(param)->push_back(TheWebEngine().GetString(text));
                           }),
                           &urlChanges);
    const RECT view = WebViewHost::ViewPlace();
    const POINT block{view.left + 100, view.top + 50};
    // What the launcher itself loads is its own to decide: its favourites page is a file.
    host->web.LoadURL(file);
    EXPECT_TRUE(WaitForColour(block, 0xFFFF0000));

    int page = 0;
    for (const bool popUp : {false, true}) {
        if (popUp)
            host->web.OnNavigation(&OnlyWebPageNavigation, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(popUp ? "pop-up web dialog, " : "introduction view, ") +
                         wayNames[static_cast<int>(c.way)] + ", " + c.target.substr(0, 16));
            const std::string path = "/case-" + std::to_string(++page) + ".html";
            std::string body = "<html><body style='margin:0;background:#20a020'>";
            if (c.way == Way::Script || c.way == Way::Open)
                body += "<script>window.addEventListener('load', function () { setTimeout(function () {" +
                        std::string(c.way == Way::Script ? " location.href = " : " window.open(") +
                        ScriptText(c.target) + (c.way == Way::Script ? "" : ")") + "; }, 0); });</script>";
            else
                body += "<a href=\"" + c.target + "\"" + (c.way == Way::NewWindow ? " target='_blank'" : "") +
                        " style='display:block;position:absolute;left:0;top:0;width:200px;height:100px'>go</a>";
            AddPage(path, body + "</body></html>");
            testsupport::DebugLines log;
            ASSERT_TRUE(Show(Url(path)));
            // A page whose script runs its javascript: address turns itself red just after its load: its green may
            // never reach a frame.
            const bool clicked = c.way == Way::Link || c.way == Way::NewWindow;
            const bool runsAtLoad = c.outcome == Outcome::RunsInItsPage && !clicked;
            ASSERT_TRUE(WaitForColour(block, runsAtLoad ? 0xFFFF0000 : 0xFF20A020));
            host->navigations.clear();
            urlChanges.clear();
            if (clicked)
                ClickOnScreen(block);
            if (c.outcome == Outcome::RunsInItsPage) {
                EXPECT_TRUE(WaitForColour(block, 0xFFFF0000)) << "the page's own script did not run";
            }
            const std::wstring refusal = L"on the page " + Utf8ToWide(Url(path));
            if (c.outcome == Outcome::Refused) {
                EXPECT_TRUE(PumpUntil([&] { return log.Contains(refusal); })) << "no refusal logged";
            }
            // A navigation that got through would show by now.
            PumpUntil([&] { return !urlChanges.empty(); }, std::chrono::milliseconds(500));
            EXPECT_EQ(log.Count(refusal), c.outcome == Outcome::Refused ? 1 : 0);
            if (c.outcome != Outcome::RunsInItsPage) {
                EXPECT_TRUE(testsupport::NearColour(ViewPixels()->Pixel(block.x, block.y), 0xFF20A020));
            }
            EXPECT_TRUE(urlChanges.empty()) << urlChanges.front();
            for (const auto& navigation : host->navigations)
                EXPECT_EQ(navigation.second.find(c.target.substr(0, 5)), std::string::npos) << navigation.second;
        }
    }
}

// A javascript: address handed to the view from outside (the launcher's load, as of an address from the server
// list) is refused and logged, and the launcher hears of it as of a failed load; the page the view shows runs
// nothing of it.
TEST_F(RealEngine, AScriptAddressHandedToTheViewIsNotRun) {
    AddPage("/plain.html", "<html><head><title>plain</title></head><body>plain</body></html>");
    AddPage("/next.html", "<html><head><title>next</title></head><body>next</body></html>");
    std::vector<std::string> titles;
    host->web.OnTitleChanged(reinterpret_cast<wkeEventCallback>(+[](wkeWebView, void* param, wkeString text) {
                                 static_cast<std::vector<std::string>*>(param)->push_back(
                                     TheWebEngine().GetString(text));
                             }),
                             &titles);
    ASSERT_TRUE(Show(Url("/plain.html")));
    ASSERT_TRUE(PumpUntil([&] { return !titles.empty() && titles.back() == "plain"; }));
    host->finishes.clear();
    testsupport::DebugLines log;
    const std::string script = "javascript:document.title='ran';void(0)";
    host->web.LoadURL(script);
    ASSERT_TRUE(PumpUntil([&] { return !host->finishes.empty(); }));
    EXPECT_EQ(host->finishes.back().result, WKE_LOADING_FAILED);
    EXPECT_EQ(host->finishes.back().url, script);
    EXPECT_TRUE(log.Contains(L"web engine: refused to load a \"javascript:\" address"));
    // Loads reach WebKit in turn: had the address reached it, its script would have run before the next page.
    ASSERT_TRUE(Show(Url("/next.html")));
    ASSERT_TRUE(PumpUntil([&] { return titles.back() == "next"; }));
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "ran"), 0);
    EXPECT_TRUE(host->navigations.empty() || host->navigations.back().second != script);
}

// A right click in a page shows no menu (WebKit's own would come up far from the pointer with entries that do
// nothing), while the page hears of the click as its contextmenu event.
TEST_F(RealEngine, RightClickShowsNoMenuAndThePageHearsOfIt) {
    AddPage("/menu.html", "<html><body style='margin:0;background:#20a020'><a href='/next.html' "
                          "style='display:block;width:300px;height:200px'>link</a><script>var menus = 0;"
                          "document.addEventListener('contextmenu', function () { document.title = 'menu ' + "
                          "(++menus); });</script></body></html>");
    std::string title;
    WatchTitle(title);
    ASSERT_TRUE(Show(Url("/menu.html")));
    const RECT view = WebViewHost::ViewPlace();
    const POINT onLink{view.left + 100, view.top + 80};
    ASSERT_TRUE(WaitForColour(onLink, 0xFF20A020));
    auto& world = testsupport::TheRealEngineWorld();
    Display* connection = XOpenDisplay(world.xvfb->Display().c_str());
    ASSERT_NE(connection, nullptr);
    const size_t windowsBefore = testsupport::ShownTopLevels(connection).size();
    testsupport::ClickAt(connection, onLink, 3);
    EXPECT_TRUE(PumpUntil([&] { return title == "menu 1"; })) << "the page had no contextmenu event";
    // WebKit asks for its menu right after the page's event: a menu would be on the screen by now.
    const bool menuShown = PumpUntil(
        [&] { return testsupport::ShownTopLevels(connection).size() != windowsBefore; }, std::chrono::seconds(2));
    world.presenter->Sync();
    auto shot = GrabScreen(world.xvfb->Display(), MakeRect(0, 0, 480, 360));
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"); folder && shot)
        shot->SavePng(std::filesystem::path(folder) / "webengine_right_click.png");
    XCloseDisplay(connection);
    EXPECT_FALSE(menuShown) << "a window came up on the right click";
    ASSERT_TRUE(shot);
    EXPECT_TRUE(testsupport::NearColour(shot->Pixel(onLink.x + 20, onLink.y + 20), 0xFF20A020));
}

// The page follows the launcher's keyboard: its field loses the keyboard (blur, no caret) when another window of
// the launcher takes it, and has it again after a click into the page, where typed text lands.
TEST_F(RealEngine, APageFieldLosesTheKeyboardWhenTheLauncherMovesItElsewhere) {
    AddPage("/blur.html", "<html><body style='margin:0'><input id='f' style='width:300px;height:40px'><script>"
                          "var f = document.getElementById('f'), last = '';"
                          "function show() { document.title = last + ';' + f.value; }"
                          "f.addEventListener('focus', function () { last = 'focus'; show(); });"
                          "f.addEventListener('blur', function () { last = 'blur'; show(); });"
                          "f.addEventListener('input', show); show();</script></body></html>");
    std::string title;
    WatchTitle(title);
    ASSERT_TRUE(Show(Url("/blur.html")));
    const RECT view = WebViewHost::ViewPlace();
    ClickOnScreen({view.left + 100, view.top + 20});
    ASSERT_TRUE(PumpUntil([&] { return title == "focus;"; })) << title;

    host->SetFocus(); // as a click on another control of the launcher gives it the keyboard
    EXPECT_TRUE(PumpUntil([&] { return title == "blur;"; })) << "the page kept the keyboard: " << title;

    ClickOnScreen({view.left + 120, view.top + 20});
    ASSERT_TRUE(PumpUntil([&] { return title == "focus;"; })) << title;
    Display* connection = XOpenDisplay(testsupport::TheRealEngineWorld().xvfb->Display().c_str());
    ASSERT_NE(connection, nullptr);
    testsupport::TypeText(connection, L"ok");
    XCloseDisplay(connection);
    EXPECT_TRUE(PumpUntil([&] { return title == "focus;ok"; })) << title;
}

// Ctrl chords with punctuation reach the page's keydown with their key and code, as a desktop browser passes them;
// Ctrl+Z undoes typing in a field of the page, Ctrl+Shift+Z and Ctrl+Y redo it, and a page that takes Ctrl+Z
// itself (its keydown prevents the default) keeps its text.
TEST_F(RealEngine, CtrlChordsWithPunctuationReachThePageAndUndoRedoInItsFields) {
    AddPage("/keys.html",
            "<html><body style='margin:0'>"
            "<input id='f' style='position:absolute;left:0;top:0;width:300px;height:40px'>"
            "<input id='g' style='position:absolute;left:0;top:60px;width:300px;height:40px'><script>"
            "var f = document.getElementById('f'), g = document.getElementById('g'), keys = [], focused = '';"
            "function show() { document.title = 'focus=' + focused + ';f=' + f.value + ';g=' + g.value +"
            " ';keys=' + keys.join(' '); }"
            "[f, g].forEach(function (e) { e.addEventListener('input', show);"
            " e.addEventListener('focus', function () { focused = e.id; show(); }); });"
            "document.addEventListener('keydown', function (e) {"
            " if (e.ctrlKey && !/^[a-z]$/i.test(e.key)) { keys.push(e.key + ',' + e.code); show(); } });"
            "g.addEventListener('keydown', function (e) { if (e.ctrlKey && e.key === 'z') e.preventDefault(); });"
            "show();</script></body></html>");
    std::string title;
    WatchTitle(title);
    ASSERT_TRUE(Show(Url("/keys.html")));
    const RECT view = WebViewHost::ViewPlace();
    ClickOnScreen({view.left + 100, view.top + 20});
    ASSERT_TRUE(PumpUntil([&] { return title.starts_with("focus=f;"); })) << title;
    Display* connection = XOpenDisplay(testsupport::TheRealEngineWorld().xvfb->Display().c_str());
    ASSERT_NE(connection, nullptr);
    const auto titleBecomes = [&](const std::string& expected) {
        return PumpUntil([&] { return title == expected; }, std::chrono::seconds(10));
    };

    testsupport::TypeKeys(connection, {XK_Control_L}, XK_equal);
    testsupport::TypeKeys(connection, {XK_Control_L, XK_Shift_L}, XK_equal);
    testsupport::TypeKeys(connection, {XK_Control_L}, XK_minus);
    testsupport::TypeKeys(connection, {XK_Control_L}, XK_slash);
    testsupport::TypeKeys(connection, {XK_Control_L}, XK_bracketleft);
    const std::string keys = "keys==,Equal +,Equal -,Minus /,Slash [,BracketLeft";
    EXPECT_TRUE(titleBecomes("focus=f;f=;g=;" + keys)) << title;

    testsupport::TypeText(connection, L"dragon");
    EXPECT_TRUE(titleBecomes("focus=f;f=dragon;g=;" + keys)) << title;
    testsupport::TypeKeys(connection, {XK_Control_L}, XK_z);
    EXPECT_TRUE(titleBecomes("focus=f;f=;g=;" + keys)) << "Ctrl+Z did not undo: " << title;
    testsupport::TypeKeys(connection, {XK_Control_L, XK_Shift_L}, XK_z);
    EXPECT_TRUE(titleBecomes("focus=f;f=dragon;g=;" + keys)) << "Ctrl+Shift+Z did not redo: " << title;
    testsupport::TypeKeys(connection, {XK_Control_L}, XK_z);
    EXPECT_TRUE(titleBecomes("focus=f;f=;g=;" + keys)) << title;
    testsupport::TypeKeys(connection, {XK_Control_L}, XK_y);
    EXPECT_TRUE(titleBecomes("focus=f;f=dragon;g=;" + keys)) << "Ctrl+Y did not redo: " << title;

    // The second field's page takes Ctrl+Z itself: the typing stays, and the key after it lands behind it.
    ClickOnScreen({view.left + 100, view.top + 80});
    ASSERT_TRUE(PumpUntil([&] { return title.starts_with("focus=g;"); })) << title;
    testsupport::TypeText(connection, L"phoenix");
    EXPECT_TRUE(titleBecomes("focus=g;f=dragon;g=phoenix;" + keys)) << title;
    testsupport::TypeKeys(connection, {XK_Control_L}, XK_z);
    testsupport::TypeText(connection, L"!");
    EXPECT_TRUE(titleBecomes("focus=g;f=dragon;g=phoenix!;" + keys)) << title;
    XCloseDisplay(connection);
}
