/*
 * Drives the wrapper that loads a web engine library at run time and forwards calls to it, using
 * one test library with all the functions and one that lacks two. A WebEngine must load its
 * library before its calls have an effect. TestEngineAccess looks at the same library from the
 * other side: it reads back what a view received and fires events into the callbacks.
 * ScriptedMessageBoxes records the boxes the loader shows, so a test can count them.
 */
#include "core/files/ProgramFolder.h"
#include "platform/msg/Window.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "support/testwebengine/TestEngineAccess.h"
#include "ui/WebEngine.h"
#include "ui/WebViewSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ScriptedMessageBoxes;
using testsupport::TempDir;
using testsupport::TestEngineAccess;

// Widens char by char without decoding, which is right for ASCII text only. The folder paths
// passed in must therefore be ASCII.
std::wstring Wide(const char* text) {
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// Supplies a real window handle, which CreateWebWindow needs as a parent. The handle lives as long
// as this object, so views have to be destroyed before it goes out of scope.
class ParentWindow : public platform::WindowObject {
public:
    ParentWindow() { CreateHandle(); }
    ~ParentWindow() override { DestroyWindow(GetHandle()); }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

// One loader outcome. A library that lacks functions still counts as loaded, so `loaded` and a
// filled `missing` can go together, as in the second case.
struct LoaderCase {
    const char* name;
    std::wstring folder;  // empty: a fresh folder without the engine
    bool loaded;
    std::vector<std::string> missing;
    const wchar_t* boxText;  // null: no box
    const wchar_t* boxCaption;
};

TEST(WebEngineLoader, LooksOnceInTheFolderAndReportsWhatIsMissingInOneBox) {
    // The two kinds of box use their fields differently: a missing engine is explained in the
    // text, while missing functions are listed in the caption, joined by a comma and a space.
    const LoaderCase cases[] = {
        {"engine missing", L"", false, {}, L"请把node.dll放exe目录下", L"错误"},
        {"two names missing", Wide(TEST_WEB_ENGINE_LACKING_DIR), true, {"wkeSetUserAgent", "wkeOnDocumentReady"},
         L"wke api not found", L"wkeSetUserAgent, wkeOnDocumentReady"},
        {"all present", Wide(TEST_WEB_ENGINE_DIR), true, {}, nullptr, nullptr},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir empty;
        ScriptedMessageBoxes boxes;
        // A new engine for each case, because LoadOnceFrom remembers its first result and would
        // give the later cases the answer of the first.
        WebEngine engine;
        const std::wstring folder = c.folder.empty() ? empty.wide() : c.folder;
        EXPECT_EQ(engine.LoadOnceFrom(folder), c.loaded);
        // However many views attach later, the folder is not searched again and nothing more is shown.
        EXPECT_EQ(engine.LoadOnceFrom(folder), c.loaded);
        EXPECT_EQ(engine.IsLoaded(), c.loaded);
        EXPECT_EQ(engine.MissingNames(), c.missing);
        const auto shown = boxes.Shown();
        if (!c.boxText) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        // Two load calls were made, so exactly one box proves that the second stayed silent. It is
        // fatal because shown[0] is read next.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.boxText);
        EXPECT_EQ(shown[0].caption, c.boxCaption);
        EXPECT_EQ(shown[0].style, MB_OK);
    }
}

TEST(WebEngineLoader, LoadsOnlyAFileGivenByFullPath) {
    ScriptedMessageBoxes boxes;
    WebEngine engine;
    // Both a bare name and a relative path are refused, so the library found cannot depend on the
    // working directory or the system's search path.
    EXPECT_FALSE(engine.Load(L"node.dll"));
    EXPECT_FALSE(engine.Load(L"build/node.dll"));
    // A file that is not a library for this system (an engine built for another one) fails cleanly.
    TempDir dir;
    testsupport::WriteFile(dir / "node.dll", "MZ not a library");
    EXPECT_FALSE(engine.LoadOnceFrom(dir.wide()));
    EXPECT_FALSE(engine.IsLoaded());
    // No box here, unlike the empty folder in the test above: the file is present and merely fails
    // to load.
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST(WebEngineLoader, ProgramFolderEngineIsLoadedAndInitialisedOnce) {
    TestEngineAccess access(TEST_WEB_ENGINE_DIR);
    ScriptedMessageBoxes boxes;
    // The program folder is a global setting that InitWebEngine reads its path from. It is reset
    // at the end so that later tests do not inherit it.
    SetProgramFolder(Wide(TEST_WEB_ENGINE_DIR));
    ASSERT_TRUE(InitWebEngine());
    // The count is compared with itself rather than with 1, so earlier initialisations of the same
    // library do not matter.
    const int initialised = access.initializeCount();
    EXPECT_TRUE(InitWebEngine());
    EXPECT_EQ(access.initializeCount(), initialised);
    EXPECT_EQ(TheWebEngine().Path(), Wide(TEST_WEB_ENGINE_DIR) + L"/node.dll");
    EXPECT_TRUE(boxes.Shown().empty());
    SetProgramFolder({});
}

// Each call reaches the engine with its arguments in the right places, or, when the engine or the function is
// missing, does nothing at all.
TEST(WebEngineCalls, ReachTheEngineOrDoNothing) {
    ScriptedMessageBoxes boxes;
    ParentWindow parent;

    WebEngine complete;
    ASSERT_TRUE(complete.Load(Wide(TEST_WEB_ENGINE_DIR) + L"/node.dll"));
    TestEngineAccess access(TEST_WEB_ENGINE_DIR);
    wkeWebView view = complete.CreateWebWindow(parent.GetHandle(), 324, 321);
    ASSERT_NE(view, nullptr);
    complete.SetUserAgent(view, TheWebViewSettings().userAgent);
    complete.SetViewSettings(view, {0, 0xFFFFFF});
    complete.ShowWindow(view, true);
    // Differs from the 324 by 321 given at creation, so the recorded 500 by 900 can only come from
    // this call.
    complete.Resize(view, 500, 900);
    complete.LoadURL(view, "https://pay.example.com/a");
    EXPECT_TRUE(complete.FireKeyDownEvent(view, 9, 0x000F0001, false));
    // A copy taken after the calls above. Later changes to the view need a new Describe, as done
    // near the end of this test.
    TestViewRecord record = access.Describe(view);
    EXPECT_EQ(record.parent, parent.GetHandle());
    EXPECT_TRUE(IsWindow(record.window));
    EXPECT_EQ(record.type, WKE_WINDOW_TYPE_CONTROL);
    EXPECT_EQ(record.width, 500);
    EXPECT_EQ(record.height, 900);
    EXPECT_STREQ(record.userAgent, kDefaultWebUserAgent);
    EXPECT_TRUE(record.settingsApplied);
    EXPECT_EQ(record.bgColor, 0xFFFFFFu);
    EXPECT_TRUE(record.shown);
    EXPECT_EQ(complete.GetURL(view), "https://pay.example.com/a");
    EXPECT_EQ(record.lastKeyCode, 9u);
    EXPECT_EQ(record.lastKeyFlags, 0x000F0001u);
    // Set inside the engine and different from the window size, so the getters must ask the engine
    // and cannot answer from the last Resize.
    access.setContentSize(view, 640, 480);
    EXPECT_EQ(complete.GetContentWidth(view), 640);
    EXPECT_EQ(complete.GetContentHeight(view), 480);
    // A parent that is not a window gives no view.
    EXPECT_EQ(complete.CreateWebWindow(nullptr, 10, 10), nullptr);

    // The build without wkeSetUserAgent and wkeOnDocumentReady: those two calls are skipped, the rest work.
    WebEngine lacking;
    ASSERT_TRUE(lacking.Load(Wide(TEST_WEB_ENGINE_LACKING_DIR) + L"/node.dll"));
    TestEngineAccess lackingAccess(TEST_WEB_ENGINE_LACKING_DIR);
    wkeWebView partView = lacking.CreateWebWindow(parent.GetHandle(), 100, 50);
    ASSERT_NE(partView, nullptr);
    lacking.SetUserAgent(partView, "ignored");
    // False tells the caller that the callback was not registered and will not fire.
    EXPECT_FALSE(lacking.OnDocumentReady(partView, [](wkeWebView, void*) {}, nullptr));
    lacking.LoadURL(partView, "https://pay.example.com/b");
    EXPECT_STREQ(lackingAccess.Describe(partView).userAgent, "");
    EXPECT_EQ(lacking.GetURL(partView), "https://pay.example.com/b");

    // No library at all: every call is an empty answer.
    WebEngine none;
    EXPECT_FALSE(none.Load(L"/nonexistent/node.dll"));
    EXPECT_EQ(none.CreateWebWindow(parent.GetHandle(), 10, 10), nullptr);
    // The view passed here is a live one of the complete engine. If a call leaked through, its
    // address or its width of 500 would change, and the two checks after this block would show it.
    none.SetUserAgent(view, "x");
    none.LoadURL(view, "https://other.example.com/");
    none.Resize(view, 1, 1);
    EXPECT_FALSE(none.OnLoadingFinish(view, [](wkeWebView, void*, wkeString, wkeLoadingResult, wkeString) {},
                                      nullptr));
    EXPECT_EQ(none.GetURL(view), "");
    EXPECT_EQ(none.GlobalExec(view), nullptr);
    EXPECT_EQ(none.JsToString(nullptr, 0), "");
    EXPECT_EQ(complete.GetURL(view), "https://pay.example.com/a");
    EXPECT_EQ(access.Describe(view).width, 500);

    // The views go first, while the engines, their libraries and the parent window still exist.
    access.destroyViews();
    lackingAccess.destroyViews();
}

// Reaches the callbacks as their void pointer parameter, since they are captureless lambdas and
// cannot hold state themselves. The engine pointer is there because a wkeString can be turned into
// text only through the engine.
struct EventLog {
    std::vector<std::string> lines;
    const WebEngine* engine = nullptr;
    bool allowNavigation = true;
};

TEST(WebEngineCalls, EventCallbacksGetTheirParameterAndArguments) {
    WebEngine engine;
    ASSERT_TRUE(engine.Load(Wide(TEST_WEB_ENGINE_DIR) + L"/node.dll"));
    TestEngineAccess access(TEST_WEB_ENGINE_DIR);
    ParentWindow parent;
    wkeWebView view = engine.CreateWebWindow(parent.GetHandle(), 100, 100);
    EventLog log;
    log.engine = &engine;
    ASSERT_TRUE(engine.OnDocumentReady(
        view, [](wkeWebView, void* param) { static_cast<EventLog*>(param)->lines.push_back("ready"); }, &log));
    ASSERT_TRUE(engine.OnNavigation(
        view,
        [](wkeWebView, void* param, wkeNavigationType type, wkeString url) {
            auto* log = static_cast<EventLog*>(param);
            log->lines.push_back("navigate " + std::to_string(type) + " " + log->engine->GetString(url));
            // The return value decides whether the navigation goes ahead; false vetoes it.
            return log->allowNavigation;
        },
        &log));
    ASSERT_TRUE(engine.OnLoadingFinish(
        view,
        [](wkeWebView, void* param, wkeString url, wkeLoadingResult result, wkeString reason) {
            auto* log = static_cast<EventLog*>(param);
            log->lines.push_back("finish " + log->engine->GetString(url) + " " + std::to_string(result) + " " +
                                 log->engine->GetString(reason));
        },
        &log));

    // Adds no line to the log: the expected lines below contain just the three events fired by
    // hand.
    engine.LoadURL(view, "https://pay.example.com/");
    access.fireDocumentReady(view);
    access.fireLoadingFinish(view, "https://pay.example.com/", WKE_LOADING_FAILED, "timed out");
    log.allowNavigation = false;
    // The veto has to come back through the engine as false, and the view's address has to stay at
    // the page loaded before.
    EXPECT_FALSE(access.fireNavigation(view, WKE_NAVIGATION_TYPE_LINKCLICK, "https://news.example.com/"));
    EXPECT_EQ(engine.GetURL(view), "https://pay.example.com/");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ready", "finish https://pay.example.com/ 1 timed out",
                                                   "navigate 0 https://news.example.com/"}));
    access.destroyViews();
}

} // namespace
