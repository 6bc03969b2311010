/*
 * Runs the bridge between a web page and its owner window against a test engine: a page of an
 * allowed host gets two functions, and a call to one of them becomes a message posted to the
 * owner. The fixture loads an address, lets DefineExternal decide by it whether the page gets the
 * bridge, and then calls the functions as the page's script would. Messages arrive only when the
 * queue is pumped, so each test can look at the state before and after delivery. Two further tests
 * cover links handed to the system's browser, with a recording function in the browser's place.
 */
#include "core/files/ProgramFolder.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Window.h"
#include "platform/os/Browser.h"
#include "support/DebugLines.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/testwebengine/TestEngineAccess.h"
#include "ui/ScriptBridge.h"
#include "ui/WebEngine.h"
#include "ui/WebHostAllowList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::TestEngineAccess;

struct BridgeMessage {
    UINT message;
    std::string first;
    std::string second;
};

// The window that owns the page: takes the texts of the bridge's messages as the pop-up web dialog does.
class OwnerWindow : public platform::WindowObject {
public:
    OwnerWindow() { CreateHandle(); }
    // The window goes with the object, which is how a test makes an owner disappear while its page
    // lives on.
    ~OwnerWindow() override { DestroyWindow(GetHandle()); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgWebLogin || message == kMsgWebCmd) {
            // The two message parameters stand for the two texts and are turned back into strings
            // here, so that the tests can compare plain values.
            BridgeTexts texts = TakeBridgeTexts(wParam, lParam);
            received.push_back({message, texts.first, texts.second});
        }
        return 0;
    }
    std::vector<BridgeMessage> received;
};

// Delivers what is queued for all windows of this thread and returns once the queue is empty; it
// doesn't wait for later messages.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

class ScriptBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = TEST_WEB_ENGINE_DIR;
        SetProgramFolder(std::wstring(folder.begin(), folder.end()));
        ASSERT_TRUE(InitWebEngine());
        // Counted before any page gets the bridge, so TearDown can tell records left behind by the
        // test from those that were there already.
        m_records = m_access.liveRecords();
        m_view = TheWebEngine().CreateWebWindow(m_parent.GetHandle(), 324, 321);
        ASSERT_NE(m_view, nullptr);
        // The list is made from full addresses, yet the tests open other paths such as /login on
        // these hosts: the path plays no part in the decision.
        m_hosts.AddList("https://pay.example.com/charge.aspx;http://www.example.org:8080/");
    }
    void TearDown() override {
        // The views go first, because the bridge's records are released with their pages; a count
        // taken earlier would still include them.
        m_access.destroyViews();
        // Every record the bridge handed to the engine came back through its finalize callback.
        EXPECT_EQ(m_access.liveRecords(), m_records);
        // Messages a test left in the queue are delivered while the fixture's windows still exist,
        // so they don't reach into the next test.
        PumpMessages();
        SetProgramFolder({});
    }

    // Shows a page of `url` and lets the bridge decide whether it gets `window.external`.
    bool OpenPage(const std::string& url) {
        // The address has to be loaded before DefineExternal runs, as the decision is made on the
        // page the view shows at that moment.
        TheWebEngine().LoadURL(m_view, url);
        return DefineExternal(m_view, m_owner.GetHandle(), m_hosts);
    }

    // Gives 0 when the function ran, kTestEngineNotAFunction when the object has no such function,
    // and kTestEngineNoExternal when the page has no bridge at all.
    int Call(const char* name, std::vector<const char*> args) {
        return m_access.callExternal(m_view, name, args.data(), static_cast<int>(args.size()));
    }

    testsupport::ScriptedMessageBoxes m_boxes;
    TestEngineAccess m_access{TEST_WEB_ENGINE_DIR};
    OwnerWindow m_parent;
    OwnerWindow m_owner;
    WebHostAllowList m_hosts;
    wkeWebView m_view = nullptr;
    int m_records = 0;
};

TEST_F(ScriptBridgeTest, PageCallsBecomePostedMessagesWithTheirTexts) {
    ASSERT_TRUE(OpenPage("https://pay.example.com/login"));
    struct Case {
        const char* name;
        std::vector<const char*> args;
        BridgeMessage expected;
    };
    // A missing argument arrives as an empty text and a third one is dropped, so each message
    // carries exactly two texts: "a", "b", "dropped" arrives as "a" and "b".
    const Case cases[] = {
        // The texts travel unchanged, blanks and quotes included: the game start quotes them.
        {"WebLogin", {"player one", "t\"ok -x"}, {kMsgWebLogin, "player one", "t\"ok -x"}},
        {"WebLogin", {"用户", "令牌"}, {kMsgWebLogin, "用户", "令牌"}},
        {"WebCmd", {"close"}, {kMsgWebCmd, "close", ""}},
        {"WebCmd", {}, {kMsgWebCmd, "", ""}},
        {"WebCmd", {"a", "b", "dropped"}, {kMsgWebCmd, "a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.name, c.args), 0);
        // Posted, not handled inside the script call.
        EXPECT_TRUE(m_owner.received.empty());
        PumpMessages();
        ASSERT_EQ(m_owner.received.size(), 1u);
        EXPECT_EQ(m_owner.received[0].message, c.expected.message);
        EXPECT_EQ(m_owner.received[0].first, c.expected.first);
        EXPECT_EQ(m_owner.received[0].second, c.expected.second);
        // Emptied for the next case, whose checks expect no message before pumping and exactly one
        // after it.
        m_owner.received.clear();
    }
}

TEST_F(ScriptBridgeTest, OnlyTheTwoFunctionsExistAndEachReadIsANewObject) {
    ASSERT_TRUE(OpenPage("https://pay.example.com/login"));
    // Function names are matched with their case, so "webLogin" and "WEBCMD" are unknown, and so
    // is a built-in name like "toString".
    for (const char* name : {"webLogin", "WEBCMD", "WebLogin2", "", "toString"})
        EXPECT_EQ(Call(name, {"x"}), kTestEngineNotAFunction) << name;
    EXPECT_TRUE(m_access.externalReadsDiffer(m_view, "WebLogin"));
    EXPECT_TRUE(m_access.externalReadsDiffer(m_view, "WebCmd"));
    // Pumped before the check, since a message posted by mistake would otherwise still be waiting
    // unseen in the queue.
    PumpMessages();
    EXPECT_TRUE(m_owner.received.empty());
}

TEST_F(ScriptBridgeTest, PagesOfOtherHostsGetNoBridge) {
    // Each address contains an allowed name in a place that doesn't count: as the start of a
    // longer host name, as the user name before the @, or as a folder of a file path. The last one
    // has the right host but isn't a web address.
    for (const char* url : {"https://evil.example.net/", "https://pay.example.com.evil.example.net/",
                            "http://pay.example.com@evil.example.net/", "file:///pay.example.com/index.html",
                            "ftp://pay.example.com/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(OpenPage(url));
        EXPECT_EQ(Call("WebLogin", {"u", "t"}), kTestEngineNoExternal);
    }
    // A built-in page shown from text has no address of the operator either.
    TheWebEngine().LoadHTML(m_view, "<html>loading</html>");
    EXPECT_FALSE(DefineExternal(m_view, m_owner.GetHandle(), m_hosts));

    // An allowed page that navigates elsewhere leaves the bridge behind with its old page.
    ASSERT_TRUE(OpenPage("HTTP://WWW.EXAMPLE.ORG:8080/help"));
    // The navigation itself is let through; what changes is the address, so the same view now
    // fails the host check that it passed a moment ago.
    EXPECT_TRUE(m_access.fireNavigation(m_view, WKE_NAVIGATION_TYPE_LINKCLICK, "https://evil.example.net/"));
    EXPECT_FALSE(DefineExternal(m_view, m_owner.GetHandle(), m_hosts));
    EXPECT_EQ(Call("WebCmd", {"close"}), kTestEngineNoExternal);
    PumpMessages();
    EXPECT_TRUE(m_owner.received.empty());
}

TEST_F(ScriptBridgeTest, CallAfterTheOwnerIsGoneDoesNothing) {
    auto owner = std::make_unique<OwnerWindow>();
    TheWebEngine().LoadURL(m_view, "https://pay.example.com/");
    ASSERT_TRUE(DefineExternal(m_view, owner->GetHandle(), m_hosts));
    owner.reset();
    // The page still sees a successful call although the window is gone; the pumping after it
    // shows that nothing is delivered to the dead owner.
    EXPECT_EQ(Call("WebLogin", {"u", "t"}), 0);
    PumpMessages();
}

TEST(PageLinks, OnlyWebAddressesReachTheBrowser) {
    std::vector<std::string> opened;
    const auto previous = platform::SetBrowserLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(OpenPageLink("https://news.example.com/a?b=1"));
    EXPECT_TRUE(OpenPageLink("http://news.example.com/"));
    // The last address begins like a good one and is refused for its line break, so a matching
    // start alone isn't enough.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "--help",
                            "ftp://files.example.com/", "https://x.example.com/\n--evil"})
        EXPECT_FALSE(OpenPageLink(url)) << url;
    // The recording function refers to a local list of this test, so it has to be taken out before
    // the test returns.
    platform::SetBrowserLauncher(previous);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://news.example.com/a?b=1", "http://news.example.com/"}));
}

TEST(PageLinks, ALinkLongerThanTheBrowsersCommandLineIsRefusedWithALogLine) {
    // The address is the browser's one argument: the system takes at most 128 KiB with its closing NUL.
    std::vector<size_t> opened;
    const auto previous = platform::SetBrowserLauncher([&](const std::string& url) {
        opened.push_back(url.size());
        return true;
    });
    const std::string start = "https://news.example.com/a?q=";
    // Padded to the exact limit: 131071 bytes plus the closing NUL make 131072, which is 128 KiB.
    // One more "q" gives the 131072 bytes named in the log line, one too many.
    const std::string longest = start + std::string(platform::kMaxBrowserAddressBytes - start.size(), 'q');
    testsupport::DebugLines log;
    EXPECT_TRUE(OpenPageLink(longest));
    EXPECT_FALSE(OpenPageLink(longest + "q"));
    platform::SetBrowserLauncher(previous);
    EXPECT_EQ(opened, std::vector<size_t>{128 * 1024 - 1});
    EXPECT_TRUE(log.Contains(L"web page: link not opened: refused to open an address of 131072 bytes"));
}

} // namespace
