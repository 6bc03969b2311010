/*
 * Opens the skinned message box for real and checks its answers, its place on the desktop, its
 * picture and its use as the presenter for plain MessageBox calls. Showing a box blocks until it
 * closes, so each test first hands an action to WithBox, which posts kAct to the actor window and
 * then opens the box. The box's own message loop delivers kAct, and the handler runs the action on
 * the open box. The box is laid out from the skin layouts installed in SetUp, and the
 * missing-picture test breaks those on purpose.
 */
#include "core/files/ResourceBytes.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/WorkArea.h"
#include "support/ScriptedMessageBoxes.h"
#include "ui/Backdrop.h"
#include "ui/LayoutFile.h"
#include "ui/MsgBox.h"
#include "ui/MsgBoxPresenter.h"
#include "ui/ReferenceImage.h"
#include "ui/SkinTables.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

namespace {

constexpr UINT kAct = WM_APP + 7;
constexpr SIZE kBoxSize{364, 164}; // the skin's message-box picture

// The default skin's layouts installed for the box, and a window on which the test acts while a box is up:
// each action waits (through its own messages, not by sleeping) until a box is open, then runs.
class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bound must equal the size of the layouts array. A window without a layout file keeps
        // its default, empty layout.
        for (int window = 0; window < 14; ++window) {
            const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
            if (!file.empty())
                ParseWindowLayout(layouts[static_cast<size_t>(window)], window, LoadResourceBytes(file, L"XML"));
        }
        // Tests edit this array afterwards and expect the next box to see the change, so it must
        // outlive its installation; TearDown clears the installation before the member is
        // destroyed.
        SetSkinLayouts(layouts);
        actor.OnMessage(kAct, [this](WPARAM, LPARAM) -> LRESULT {
            CMsgBox* box = OpenBox();
            if (!box) {
                // With no box up yet the message is posted again and tried on a later turn. If no
                // box ever opens this goes on without end, so tests that expect no box must not
                // use WithBox.
                actor.PostMessage(kAct);
                return 0;
            }
            if (onBox)
                onBox(*box);
            return 0;
        });
    }
    void TearDown() override { ClearSkinLayouts(); }

    static CMsgBox* OpenBox() {
        // Being visible is part of the test, so a box that exists but has not been shown yet does
        // not count as open.
        for (CWnd* window : gui::TopLevelWindows())
            if (auto* box = dynamic_cast<CMsgBox*>(window); box && box->IsWindowVisible())
                return box;
        return nullptr;
    }
    // Runs `action` on the box once it is open, then `show` (which opens the box) and returns its result.
    int WithBox(std::function<void(CMsgBox&)> action, const std::function<int()>& show) {
        onBox = std::move(action);
        // Must come before show(), which does not return until the box has closed.
        actor.PostMessage(kAct);
        return show();
    }

    std::array<WindowLayout, 14> layouts;
    gui::HeadlessDriver driver;
    Backdrop actor{{10, 10}};
    std::function<void(CMsgBox&)> onBox;
};

// Converts a control's place from screen to parent client coordinates, so that it can be compared
// with PosX and PosY from the layout.
RECT ClientRectOf(CWnd& control) {
    RECT place;
    control.GetWindowRect(&place);
    control.GetParent()->ScreenToClient(&place);
    return place;
}

} // namespace

TEST_F(MsgBoxTest, ButtonsKeysAndAnswers) {
    struct Case {
        const char* name;
        bool withCancel;
        std::function<void(gui::HeadlessDriver&, CMsgBox&)> act;
        int expected;
    };
    // Escape answers IDCANCEL even on the box that has a single OK button, so callers must be
    // ready for that answer there too.
    const Case cases[] = {
        {"OK", true, [](auto& d, CMsgBox& b) { d.ClickControl(b, CMsgBox::kOkId); }, IDOK},
        {"Cancel", true, [](auto& d, CMsgBox& b) { d.ClickControl(b, CMsgBox::kCancelId); }, IDCANCEL},
        {"single OK", false, [](auto& d, CMsgBox& b) { d.ClickControl(b, CMsgBox::kOkId); }, IDOK},
        {"Enter", false, [](auto& d, CMsgBox&) { d.PressKey(VK_RETURN); }, IDOK},
        {"Escape", false, [](auto& d, CMsgBox&) { d.PressKey(VK_ESCAPE); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool cancelShown = true;
        const int answer = WithBox(
            [&](CMsgBox& box) {
                // Read before the action, because the click or key closes the box.
                cancelShown = box.m_btnCancel.IsWindowVisible() != FALSE;
                c.act(driver, box);
            },
            [&] { return ShowMsgBox(nullptr, L"确定要退出吗？", c.withCancel); });
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(cancelShown, c.withCancel);
    }
}

TEST_F(MsgBoxTest, PlacedCentredWithTwiceTheRoomAboveAndOneButtonWhereCancelStands) {
    const CUIProperty* cancel = layouts[CMsgBox::kSkinWindow].Find("BtnCancel");
    ASSERT_NE(cancel, nullptr);
    struct Seen {
        RECT box{};
        RECT ok{};
    };
    // Builds an action that records the places, compares the picture and closes the box. It keeps
    // a reference to the Seen object, which must outlive the WithBox call.
    auto look = [&](Seen& seen, const char* picture) {
        return [&seen, picture](CMsgBox& box) {
            box.GetWindowRect(&seen.box);
            seen.ok = ClientRectOf(box.m_btnOk);
            testsupport::ExpectMatchesReference(*box.Render(), picture);
            box.EndDialog(IDOK);
        };
    };
    Seen alone;
    WithBox(look(alone, "msgbox_one_button"), [] {
        return ShowMsgBox(nullptr, L"更新失败：无法连接到更新服务器，请检查网络连接以后再试一次。", false);
    });
    // Work area 1024 x 768: centred across, twice as much room above as below.
    EXPECT_EQ(alone.box, MakeRect((1024 - kBoxSize.cx) / 2, (768 - kBoxSize.cy) * 2 / 3, kBoxSize.cx, kBoxSize.cy));
    // A 364 x 164 box on 1024 x 768 stands at left 660 / 2 = 330 and top 604 * 2 / 3 = 402, which
    // leaves 202 below. Its single OK button takes the place the layout gives to Cancel.
    EXPECT_EQ(alone.ok.left, cancel->PosX);
    EXPECT_EQ(alone.ok.top, cancel->PosY);

    Backdrop owner({800, 600});
    // Moving the owner off the origin makes its offset count: left is 100 + 218 = 318 and top is
    // 50 + 290 = 340.
    owner.MoveWindow(100, 50, 800, 600);
    Seen over;
    WithBox(look(over, "msgbox_two_buttons"), [&] { return ShowMsgBox(&owner, L"确定退出游戏吗？", true); });
    EXPECT_EQ(over.box, MakeRect(100 + (800 - kBoxSize.cx) / 2, 50 + (600 - kBoxSize.cy) * 2 / 3, kBoxSize.cx,
                                 kBoxSize.cy));
    EXPECT_NE(over.ok.left, cancel->PosX);
}

// Without a parent the box comes up in the desktop work area: on the primary monitor, and on a screen smaller
// than itself with its top and its right edge (the close button) on the screen.
TEST_F(MsgBoxTest, WithoutAParentTheBoxComesUpInTheWorkArea) {
    struct Case {
        const char* desktop;
        gui::DesktopLayout layout;
        RECT expected;
    };
    // On the right monitor the box stands at left 1280 + 458 = 1738 and top 424. On the 300 x 150
    // screen plain centring would give left -32 and top -9; instead the right edge is aligned,
    // giving left -64, and the top is held at 0.
    const Case cases[] = {
        {"two monitors, the right primary",
         {{2560, 800}, {{RECT{0, 0, 1280, 800}, false}, {RECT{1280, 0, 2560, 800}, true}}, {}, {}, {}},
         MakeRect(1280 + (1280 - kBoxSize.cx) / 2, (800 - kBoxSize.cy) * 2 / 3, kBoxSize.cx, kBoxSize.cy)},
        {"a screen smaller than the box", {{300, 150}, {}, {}, {}, {}},
         MakeRect(300 - kBoxSize.cx, 0, kBoxSize.cx, kBoxSize.cy)},
    };
    for (const Case& c : cases) {
        gui::SetModelDesktopLayout(c.layout);
        RECT placed{};
        WithBox(
            [&](CMsgBox& box) {
                box.GetWindowRect(&placed);
                box.EndDialog(IDOK);
            },
            [] { return ShowMsgBox(nullptr, L"更新失败", false); });
        EXPECT_EQ(placed, c.expected) << c.desktop;
    }
    // The desktop layout is global, so it is reset for the tests that follow.
    gui::SetModelDesktopLayout(std::nullopt);
}

TEST_F(MsgBoxTest, MissingBackgroundImageKeepsTheBoxClosed) {
    testsupport::ScriptedMessageBoxes boxes;
    CUIProperty background = *layouts[CMsgBox::kSkinWindow].Find("ImgBackGround");
    // First the property names a picture that cannot be found, then the property itself is erased.
    // Both give -1, which differs from the button answers. ShowMsgBox is called directly, since no
    // box will open for an action to wait on.
    background.ImageID = 1904812345;
    layouts[CMsgBox::kSkinWindow].props["ImgBackGround"] = background;
    EXPECT_EQ(ShowMsgBox(nullptr, L"不会显示", true), -1);
    layouts[CMsgBox::kSkinWindow].props.erase("ImgBackGround");
    EXPECT_EQ(ShowMsgBox(nullptr, L"不会显示", true), -1);
    EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(MsgBoxTest, ServiceBoxesShowAsSkinnedBoxesFromAnyThread) {
    // The presenter is global as well; the previous one is kept and put back at the end of the
    // test.
    auto previous = InstallSkinnedMessageBoxes(actor.m_hWnd);
    std::wstring shownText, shownTitle;
    auto press = [&](UINT id) {
        // The id is captured by value because the returned action outlives this call, while the
        // texts are captured by reference to carry the results out.
        return [&, id](CMsgBox& box) {
            shownText = box.m_stcMsg.m_strText;
            shownTitle = box.GetWindowText();
            driver.ClickControl(box, static_cast<int>(id));
        };
    };
    EXPECT_EQ(WithBox(press(CMsgBox::kCancelId), [] { return MessageBox(nullptr, L"要继续吗？", L"", MB_OKCANCEL); }),
              IDCANCEL);
    EXPECT_EQ(shownText, L"要继续吗？");
    EXPECT_EQ(shownTitle, platform::kUntitledBoxCaption) << "the desktop's window list names the box";
    // The box has just OK and Cancel buttons, so the answer is translated to the style asked for:
    // OK on a yes/no question returns IDYES.
    EXPECT_EQ(WithBox(press(CMsgBox::kOkId), [] { return MessageBox(nullptr, L"保存设置？", L"设置", MB_YESNO); }),
              IDYES);
    EXPECT_EQ(shownText, L"设置\r\n保存设置？") << "the caption is kept as the first line";
    EXPECT_EQ(shownTitle, L"设置");

    // From a worker: the box opens on the UI thread and the worker gets the answer.
    int answer = 0;
    bool done = false;
    // Set up by hand instead of through WithBox, because the worker makes the blocking call and
    // this thread has to be free to run the loop.
    onBox = press(CMsgBox::kOkId);
    actor.PostMessage(kAct);
    std::thread worker([&] {
        answer = MessageBox(nullptr, L"下载完成", L"", MB_OK);
        done = true;
        // An empty message wakes the loop, so that it looks at done again after the box has gone.
        actor.PostMessage(WM_NULL);
    });
    // The loop must run before join(): the worker waits for a box that this thread has to show, so
    // joining first would block both.
    gui::RunLoopUntil([&] { return done; });
    worker.join();
    EXPECT_EQ(answer, IDOK);
    platform::SetMessageBoxPresenter(previous);
}
