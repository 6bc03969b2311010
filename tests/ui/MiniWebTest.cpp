/*
 * Drives the embedded web control against a test engine that records what it was asked to do.
 * SetUp points the program folder at that engine and creates the control, which loads the engine
 * but makes no view yet; the view comes with the first ApplySize. From then on the tests load
 * pages, fire engine events or press keys, and compare the engine's record with the control's own
 * state. Callbacks write to an Events object that is handed over as their parameter.
 */
#include "core/files/ProgramFolder.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Dialog.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/testwebengine/TestEngineAccess.h"
#include "ui/Backdrop.h"
#include "ui/MiniWeb.h"
#include "ui/WebViewSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Events {
    std::vector<std::string> seen;
    // Navigation returns this to the engine, so a test can refuse a link by clearing it before the
    // event is fired.
    bool allowNavigation = true;
};

// The param is the pointer given at registration, so the Events object must still be alive
// whenever the engine fires.
void DocumentReady(wkeWebView, void* param) {
    static_cast<Events*>(param)->seen.push_back("ready");
}
bool Navigation(wkeWebView, void* param, wkeNavigationType type, wkeString url) {
    auto* events = static_cast<Events*>(param);
    // Engine strings are handles and must go through GetString. The type is written as its number,
    // so a link click appears as 0.
    events->seen.push_back("navigate " + std::to_string(type) + " " + TheWebEngine().GetString(url));
    return events->allowNavigation;
}
void LoadingFinish(wkeWebView, void* param, wkeString url, wkeLoadingResult result, wkeString reason) {
    static_cast<Events*>(param)->seen.push_back("finish " + TheWebEngine().GetString(url) + " " +
                                                std::to_string(result) + " " + TheWebEngine().GetString(reason));
}

class MiniWebTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = TEST_WEB_ENGINE_DIR;
        // The folder must be set before Create, because creating the control is what loads the
        // engine. The path is widened one character at a time, which suits plain ASCII.
        SetProgramFolder(std::wstring(folder.begin(), folder.end()));
        web.Create(L"Shell Embedding", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 50, 50), &backdrop, 400);
        ASSERT_TRUE(TheWebEngine().IsLoaded()) << "attaching loads the engine";
    }
    void TearDown() override {
        // The control's window is destroyed while the engine access and the program folder are
        // still in place; both are dealt with afterwards.
        web.DestroyWindow();
        access.destroyViews();
        SetProgramFolder({});
    }
    // The record is returned by value, so it must be fetched again after each step that changes
    // the view.
    TestViewRecord Record() { return access.Describe(web.View()); }

    testsupport::TestEngineAccess access{TEST_WEB_ENGINE_DIR};
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver;
    Backdrop backdrop{{400, 300}};
    // Declared last and therefore destroyed first, before the backdrop that is its parent.
    CGdipMiniWeb web;
};

} // namespace

TEST_F(MiniWebTest, FirstSizingCreatesTheViewAndLaterOnesOnlyResizeIt) {
    Events events;
    web.OnDocumentReady(DocumentReady, &events); // before the view exists: lost
    // Without a view nothing can be loaded, yet the page name is already kept and GetURL returns
    // it.
    web.LoadURL("http://127.0.0.1/intro.html");
    EXPECT_EQ(web.View(), nullptr);
    EXPECT_EQ(web.GetURL(), "http://127.0.0.1/intro.html");

    web.SetSize(320, 240);
    web.ApplySize();
    ASSERT_NE(web.View(), nullptr);
    const wkeWebView view = web.View();
    TestViewRecord record = Record();
    EXPECT_EQ(record.parent, web.m_hWnd);
    EXPECT_EQ(record.type, WKE_WINDOW_TYPE_CONTROL);
    EXPECT_EQ(record.width, 320);
    EXPECT_EQ(record.height, 240);
    EXPECT_EQ(std::string(record.userAgent), TheWebViewSettings().userAgent);
    EXPECT_EQ(record.bgColor, 0xFFFFFFu);
    EXPECT_TRUE(record.settingsApplied);
    EXPECT_TRUE(record.shown);
    RECT place;
    web.GetClientRect(&place);
    EXPECT_EQ(place.Width(), 320);

    web.SetSize(400, 260);
    web.ApplySize();
    // An unchanged handle proves that the view was resized and not replaced, which would have lost
    // its page and callbacks.
    EXPECT_EQ(web.View(), view);
    record = Record();
    EXPECT_EQ(record.width, 400);
    EXPECT_EQ(record.height, 260);

    // Firing the event on the live view shows that the early callback was not stored and attached
    // later; otherwise "ready" would have been recorded.
    access.fireDocumentReady(view);
    EXPECT_TRUE(events.seen.empty()) << "the early registration was lost";
}

TEST_F(MiniWebTest, LoadingRecordsThePageNameAndTheMode) {
    web.SetSize(300, 200);
    web.ApplySize();
    // The engine gets the address without the surrounding blanks, while GetURL returns the text as
    // it was passed in.
    web.LoadURL("  http://127.0.0.1/intro.html \t");
    TestViewRecord record = Record();
    EXPECT_EQ(web.GetURL(), "  http://127.0.0.1/intro.html \t") << "the page name keeps the blanks";
    EXPECT_EQ(std::string(record.url), "http://127.0.0.1/intro.html");
    EXPECT_EQ(record.stopCount, 1);
    EXPECT_EQ(web.ContentModeNow(), CGdipMiniWeb::kPageUrl);

    web.LoadHTML("<html>loading</html>", CGdipMiniWeb::kPageLoading);
    EXPECT_EQ(web.GetURL(), "Html_loading");
    EXPECT_EQ(web.ContentModeNow(), CGdipMiniWeb::kPageLoading);
    EXPECT_EQ(std::string(Record().html), "<html>loading</html>");
    // The count is taken before the empty load. That call still changes the page name and the
    // mode, so the count alone shows that the engine was left out.
    const int loads = Record().loadCount;
    web.LoadHTML("", CGdipMiniWeb::kPage404);
    EXPECT_EQ(web.GetURL(), "Html_404");
    EXPECT_EQ(web.ContentModeNow(), CGdipMiniWeb::kPage404);
    EXPECT_EQ(Record().loadCount, loads) << "an empty text loads nothing";
    // A mode outside the built-in pages leaves the previous name in place.
    web.LoadHTML("<html/>", 7);
    EXPECT_EQ(web.GetURL(), "Html_404") << "no such built-in page";
}

TEST_F(MiniWebTest, NavigationAndLoadFailureReachTheRegisteredCallbacks) {
    web.SetSize(300, 200);
    web.ApplySize();
    Events events;
    // The view exists by now, so these registrations take hold, unlike the early one in the first
    // test.
    web.OnDocumentReady(DocumentReady, &events);
    web.OnNavigation(Navigation, &events);
    web.OnLoadingFinish(LoadingFinish, &events);
    web.LoadURL("http://127.0.0.1/intro.html");
    access.fireDocumentReady(web.View());
    events.allowNavigation = false;
    EXPECT_FALSE(access.fireNavigation(web.View(), WKE_NAVIGATION_TYPE_LINKCLICK, "http://127.0.0.1/news.html"));
    EXPECT_EQ(std::string(Record().url), "http://127.0.0.1/intro.html") << "the refused link did not load";
    access.fireLoadingFinish(web.View(), "http://127.0.0.1/down.html", WKE_LOADING_FAILED, "net::ERR_FAILED");
    // The list holds three entries, so LoadURL itself raised no callback in the test engine and
    // the ones seen come from the fired events. The failed result is written as 1.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"ready", "navigate 0 http://127.0.0.1/news.html",
                                                     "finish http://127.0.0.1/down.html 1 net::ERR_FAILED"}));
}

TEST_F(MiniWebTest, TabPressedInThePageStaysInThePage) {
    web.SetSize(300, 200);
    web.ApplySize();
    ::PostMessageW(web.m_hWnd, WM_KEYDOWN, VK_TAB, 0x000F0001);
    // The key message was only posted, so the loop has to run before the view can see it.
    driver.PumpUntilIdle();
    const TestViewRecord record = Record();
    EXPECT_EQ(record.focusCount, 1);
    EXPECT_EQ(record.keyDownCount, 1);
    EXPECT_EQ(record.lastKeyCode, 9u);
    EXPECT_EQ(record.lastKeyFlags, 0x000F0001u);
    EXPECT_FALSE(record.lastKeySystem);

    // In a dialog with fields of its own, Tab in the page still goes to the page, not to the next field.
    constexpr UINT kTemplate = 9401;
    DialogTemplate form;
    form.size = {300, 200};
    // The edit field is a tab stop, so if the dialog took the Tab key the focus would move there
    // and the check on GetFocus would fail.
    form.items = {{L"Edit", 100, MakeRect(10, 10, 100, 22), WS_CHILD | WS_VISIBLE | WS_TABSTOP, L""}};
    RegisterDialogTemplate(kTemplate, form);
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kTemplate));
    CGdipMiniWeb page;
    page.Create(L"Shell Embedding", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, MakeRect(10, 40, 200, 100), &dialog, 401);
    page.SetSize(200, 100);
    page.ApplySize();
    page.SetFocus();
    driver.PressKey(VK_TAB);
    EXPECT_EQ(access.Describe(page.View()).keyDownCount, 1);
    EXPECT_EQ(CWnd::GetFocus(), &page);
    // TearDown looks after the fixture's own control, so this second one is destroyed by the test.
    page.DestroyWindow();
}
