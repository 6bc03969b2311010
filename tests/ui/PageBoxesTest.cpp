// A page's alert, confirm and prompt in a web view: the launcher's box above the view's window, answered by the
// player's keys and clicks, the answer handed back to the page, and a page that opens boxes in a loop stopped.
#include "core/files/ProgramFolder.h"
#include "core/text/TextConv.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/WinDefs.h"
#include "support/testwebengine/TestEngineAccess.h"
#include "ui/Backdrop.h"
#include "ui/MiniWeb.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr UINT kActOnPageBox = WM_APP + 9;

class PageBoxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = TEST_WEB_ENGINE_DIR;
        SetProgramFolder(std::wstring(folder.begin(), folder.end()));
        web.Create(L"Shell Embedding", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 300, 200), &backdrop, 400);
        web.SetSize(300, 200);
        web.ApplySize();
        ASSERT_NE(web.View(), nullptr);
        web.LoadURL("http://127.0.0.1/loop.html");
        actor.OnMessage(kActOnPageBox, [this](WPARAM, LPARAM) -> LRESULT {
            if (!onBox)
                return 0;
            CPageBox* box = OpenBox();
            if (!box) {
                actor.PostMessage(kActOnPageBox);
                return 0;
            }
            ++boxesSeen;
            boxOwner = box->m_pParentWnd;
            stopOffered = box->m_stop.IsWindowVisible();
            auto act = std::move(onBox);
            onBox = nullptr;
            act(*box);
            return 0;
        });
    }
    void TearDown() override {
        web.DestroyWindow();
        access.destroyViews();
        SetProgramFolder({});
    }
    static CPageBox* OpenBox() {
        for (CWnd* window : gui::TopLevelWindows())
            if (auto* box = dynamic_cast<CPageBox*>(window); box && box->IsWindowVisible())
                return box;
        return nullptr;
    }
    // Plays the page's box; `act` answers it once it is open.
    bool Fire(int kind, std::function<void(CPageBox&)> act, std::string* text = nullptr,
              const char* proposed = "") {
        onBox = std::move(act);
        if (onBox)
            actor.PostMessage(kActOnPageBox);
        const char* answer = nullptr;
        const bool ok = access.fireScriptBox(web.View(), kind, "页面的问题", proposed, &answer);
        if (text)
            *text = answer ? answer : "";
        onBox = nullptr; // a box that never opened leaves the actor waiting: stop it
        return ok;
    }

    testsupport::TestEngineAccess access{TEST_WEB_ENGINE_DIR};
    gui::HeadlessDriver driver;
    Backdrop backdrop{{400, 300}};
    Backdrop actor{{10, 10}};
    CGdipMiniWeb web;
    std::function<void(CPageBox&)> onBox;
    int boxesSeen = 0;
    CWnd* boxOwner = nullptr;
    bool stopOffered = false;
};

} // namespace

TEST_F(PageBoxesTest, TheBoxAnswersThePageAsThePlayerDid) {
    struct Case {
        const char* name;
        int kind;
        std::function<void(gui::HeadlessDriver&, CPageBox&)> act;
        bool ok;
        std::string text; // a prompt's answer
    };
    const Case cases[] = {
        {"an alert by Enter", kTestEngineAlert, [](auto& d, auto&) { d.PressKey(VK_RETURN); }, true, ""},
        {"an alert by its button", kTestEngineAlert, [](auto& d, auto& box) { d.ClickControl(box, IDOK); }, true, ""},
        {"a confirm by Enter", kTestEngineConfirm, [](auto& d, auto&) { d.PressKey(VK_RETURN); }, true, ""},
        {"a confirm by Escape", kTestEngineConfirm, [](auto& d, auto&) { d.PressKey(VK_ESCAPE); }, false, ""},
        {"a confirm by Cancel", kTestEngineConfirm, [](auto& d, auto& box) { d.ClickControl(box, IDCANCEL); }, false,
         ""},
        {"a prompt with typed text", kTestEnginePrompt,
         [](auto& d, auto&) {
             d.Type(L"龙腾");
             d.PressKey(VK_RETURN);
         },
         true, "龙腾"},
        {"a prompt cancelled gives no text", kTestEnginePrompt,
         [](auto& d, auto&) {
             d.Type(L"x");
             d.PressKey(VK_ESCAPE);
         },
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a page of its own, so none is a repeated box.
        web.LoadURL(std::string("http://127.0.0.1/") + c.name);
        const int before = boxesSeen;
        std::string text;
        EXPECT_EQ(Fire(c.kind, [&](CPageBox& box) { c.act(driver, box); }, &text), c.ok);
        EXPECT_EQ(boxesSeen, before + 1);
        EXPECT_EQ(boxOwner, &backdrop) << "the box stands above the view's top-level window";
        EXPECT_FALSE(stopOffered) << "a page's first box offers no stop";
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(PageBoxesTest, PromptProposesThePagesTextAndOKKeepsIt) {
    std::string text;
    EXPECT_TRUE(Fire(kTestEnginePrompt, [&](CPageBox&) { driver.PressKey(VK_RETURN); }, &text, "默认"));
    EXPECT_EQ(text, "默认");
}

TEST_F(PageBoxesTest, APromptsFieldHoldsWhatADesktopFieldHolds) {
    // A page proposing 10 MB: the field takes its first 32,767 characters, the rest is cut; a key typed at the
    // end of the full field adds nothing.
    const std::string proposed(10 << 20, 'x');
    std::string text;
    size_t shown = 0;
    EXPECT_TRUE(Fire(
        kTestEnginePrompt,
        [&](CPageBox& box) {
            shown = box.m_edit.GetWindowText().size();
            driver.PressKey(VK_END);
            driver.Type(L"y");
            driver.PressKey(VK_RETURN);
        },
        &text, proposed.c_str()));
    EXPECT_EQ(shown, 32767u);
    EXPECT_EQ(text, std::string(32767, 'x'));
}

TEST_F(PageBoxesTest, APageOpeningBoxesInALoopIsStoppedByThePlayer) {
    // The first box answered, the second offers the stop and the player takes it.
    EXPECT_TRUE(Fire(kTestEngineAlert, [&](CPageBox&) { driver.PressKey(VK_RETURN); }));
    EXPECT_TRUE(Fire(kTestEngineAlert, [&](CPageBox& box) {
        ASSERT_TRUE(driver.ClickControl(box, CPageBox::kStopId));
        driver.PressKey(VK_RETURN);
    }));
    EXPECT_TRUE(stopOffered);
    ASSERT_EQ(boxesSeen, 2);

    // Later boxes of the page are answered at once, without a box: OK for an alert, Cancel for the others.
    EXPECT_TRUE(Fire(kTestEngineAlert, nullptr));
    EXPECT_FALSE(Fire(kTestEngineConfirm, nullptr));
    std::string text = "unset";
    EXPECT_FALSE(Fire(kTestEnginePrompt, nullptr, &text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(boxesSeen, 2);

    // Another page asks again.
    web.LoadURL("http://127.0.0.1/other.html");
    EXPECT_TRUE(Fire(kTestEngineConfirm, [&](CPageBox&) { driver.PressKey(VK_RETURN); }));
    EXPECT_EQ(boxesSeen, 3);
}
