// The launcher's windows used as a desktop player uses them, on an X server of the test's own (Xvfb) with XTest
// keys and pointer moves only: Tab, Shift+Tab and Space in the server-address dialog and on the window-mode box
// (whose saved setting follows), a tip over a server of the tree that goes when the pointer moves on, and a
// button's hover look that ends when the pointer leaves the window straight from the button or a press on it is
// released outside the window.
#include "LauncherE2E.h"

#include "support/TestData.h"
#include "support/WaitUntil.h"
#include "support/x11/CursorPicture.h"
#include "support/x11/TestWindowManager.h"
#include "support/x11/XInput.h"
#include "ui/ReferenceImage.h"
#include "windows/NewIPDlg.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <thread>

namespace {

using testsupport::Crop;
using testsupport::ReadFile;

// Where things are and how the main window looks with the list, from the same windows rendered headless.
struct Expected {
    RECT window{};
    POINT server{};
    POINT windowMode{};
    RECT startButton{};
    std::unique_ptr<gui::Bitmap> picture;
    std::unique_ptr<gui::Bitmap> startPicture;
};

Expected RenderHeadless(const std::string& listText) {
    testsupport::HeadlessLauncherWindows windows(listText);
    Expected expected;
    expected.window = windows.WindowRect();
    expected.server = windows.ServerCentre(L"龙腾一区");
    expected.windowMode = gui::HeadlessDriver::CentreOf(windows.Main().m_CkbWindowMode);
    windows.Main().m_BtnStartGame.GetWindowRect(&expected.startButton);
    const auto screen = windows.driver->Screenshot();
    expected.picture = Crop(*screen, expected.window);
    expected.startPicture = Crop(*screen, expected.startButton);
    return expected;
}

// The address field's place in the server-address dialog, from the dialog rendered headless.
RECT AddressFieldInDialog() {
    gui::HeadlessDriver driver(testsupport::kE2EScreen);
    RegisterNewIPDlgTemplate();
    CNewIPDlg dialog;
    dialog.Create(CNewIPDlg::kTemplateId);
    RECT window, field;
    dialog.GetWindowRect(&window);
    dialog.m_EditServerAddr.GetWindowRect(&field);
    return MakeRect(field.left - window.left, field.top - window.top, field.Width(), field.Height());
}

class KeyboardAndTipsE2E : public testsupport::LauncherE2E {
protected:
    // The launcher with its list, shown as it renders headless.
    void Start() {
        testsupport::ServerListBuilder list = testsupport::OneServerList();
        ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
        expected = RenderHeadless(list.Text());
        ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
        ASSERT_TRUE(WaitForPicture(*expected.picture, {expected.window.left, expected.window.top},
                                   std::string("e2e_keys_") + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                   {.edge = 24}))
            << Output() << Log();
        // Until the start's update is done the controls are off and clicks and keys on them are lost.
        ASSERT_TRUE(StartsUpdateDone()) << Output() << Log();
    }
    void Key(unsigned long sym, std::initializer_list<unsigned long> held = {}) {
        testsupport::TypeKeys(display, held, sym);
    }
    // The window-mode setting as saved in the client's start settings: "true" for full screen.
    std::string SavedFullScreen() {
        const std::string text = ReadFile(client / "Resource3D/Setting/GameStartSetting.xml");
        const std::string key = R"(name="m_IsFullScreen" value=")";
        const size_t at = text.find(key);
        return at == std::string::npos ? std::string() : text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size());
    }
    // The shown top-level window whose top left corner is at `corner`, if any, and whether it is the topmost one.
    std::optional<std::pair<RECT, bool>> WindowAt(POINT corner) {
        const std::vector<RECT> shown = testsupport::ShownTopLevelWindows(display);
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].left == corner.x && shown[i].top == corner.y)
                return std::make_pair(shown[i], i + 1 == shown.size());
        return std::nullopt;
    }

    // Where the first server's tip shows: its top left corner, below the pointer resting on the server.
    POINT TipCorner() const { return {expected.server.x, expected.server.y + 20}; }
    // Moves the pointer onto the first server and waits up to 10 s for its tip: as WindowAt tells.
    std::optional<std::pair<RECT, bool>> RestOnTheServer() {
        testsupport::MovePointerTo(display, {expected.server.x - 3, expected.server.y});
        testsupport::MovePointerTo(display, expected.server);
        std::optional<std::pair<RECT, bool>> tip;
        testsupport::WaitUntil([&] { return (tip = WindowAt(TipCorner())).has_value(); }, std::chrono::seconds(10));
        return tip;
    }

    Expected expected;
};

TEST_F(KeyboardAndTipsE2E, TheServerAddressDialogWorksByKeys) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto dialog = gui::Bitmap::LoadPngFile(testsupport::TestDataPath("ui/server_address_dialog.png"));
    ASSERT_TRUE(dialog);
    const POINT at = testsupport::CentredOver(expected.window, {dialog->Width(), dialog->Height()});
    Key(XK_Z, {XK_Control_L, XK_Alt_L, XK_Shift_L});
    ASSERT_TRUE(WaitForPicture(*dialog, at, "e2e_keys_address_dialog"));
    // Into the field, then Tab to the button and Shift+Tab back: the field's text is selected and typing
    // replaces it; Tab again and Space press the button, which stores the address.
    const RECT field = AddressFieldInDialog();
    testsupport::ClickAt(display, {at.x + (field.left + field.right) / 2, at.y + (field.top + field.bottom) / 2});
    testsupport::TypeText(display, L"wrong");
    Key(XK_Tab);
    Key(XK_Tab, {XK_Shift_L});
    testsupport::TypeText(display, L"10.1.2.3:9000");
    Key(XK_Tab);
    Key(XK_space);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Log().find("指定游戏服务器地址: 10.1.2.3:9000") != std::string::npos; }))
        << Log();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !WindowAt(at); })) << "the dialog stayed";
}

TEST_F(KeyboardAndTipsE2E, SpaceTogglesTheWindowModeBoxAndTheSettingFollows) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The box takes clicks once the list pass is over: clicked until the saved setting changes.
    const std::string before = SavedFullScreen();
    std::string clicked;
    for (int attempt = 0; attempt < 10 && (clicked.empty() || clicked == before); ++attempt) {
        testsupport::ClickAt(display, expected.windowMode);
        testsupport::WaitUntil([&] { return !(clicked = SavedFullScreen()).empty() && clicked != before; },
                               std::chrono::seconds(1));
    }
    ASSERT_FALSE(clicked.empty() || clicked == before) << Log();
    // Tab away and back: the box has the focus, now with its mark, and Space toggles it.
    Key(XK_Tab);
    Key(XK_Tab, {XK_Shift_L});
    const RECT box = MakeRect(expected.windowMode.x - 40, expected.windowMode.y - 16, 80, 32);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SaveScreen("e2e_keys_window_mode_focus.png");
    if (auto screen = Screen())
        Save(*Crop(*screen, box), "e2e_keys_window_mode_focus_box.png");
    Key(XK_space);
    const std::string toggled = clicked == "true" ? "false" : "true";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return SavedFullScreen() == toggled; })) << SavedFullScreen();
    Key(XK_space);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return SavedFullScreen() == clicked; })) << SavedFullScreen();
}

TEST_F(KeyboardAndTipsE2E, ATipShowsOverAServerAndGoesWhenThePointerMovesOn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const POINT corner = TipCorner();
    const std::optional<std::pair<RECT, bool>> tip = RestOnTheServer();
    ASSERT_TRUE(tip) << "no tip came";
    EXPECT_TRUE(tip->second) << "the tip is not over the launcher's windows";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (auto screen = Screen())
        Save(*Crop(*screen, MakeRect(tip->first.left - 60, tip->first.top - 40, tip->first.Width() + 120,
                                     tip->first.Height() + 60)),
             "e2e_keys_server_tip.png");
    // Away from the tree, over the window's background: the tip goes.
    testsupport::MovePointerTo(display, {expected.window.left + 40, expected.window.bottom - 40});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !WindowAt(corner); })) << "the tip stayed";
}

TEST_F(KeyboardAndTipsE2E, AButtonsHoverEndsWhenThePointerLeavesTheWindowFromIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const POINT button{(expected.startButton.left + expected.startButton.right) / 2,
                       (expected.startButton.top + expected.startButton.bottom) / 2};
    const auto looks = [&](double atMost) {
        auto screen = Screen();
        return screen &&
               testsupport::ReferenceDifference(*Crop(*screen, expected.startButton), *expected.startPicture) <= atMost;
    };
    const POINT desktop{2, testsupport::kE2EScreen.cy - 2};
    for (const bool pressed : {false, true}) {
        testsupport::MovePointerTo(display, {button.x - 2, button.y});
        testsupport::MovePointerTo(display, button);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !looks(0.2); })) << "no hover look";
        // Straight from the button onto the desktop in one move, or pressed, dragged there and released there (no
        // move reaches the window after that release).
        if (pressed)
            testsupport::DragFromTo(display, button, desktop);
        else
            testsupport::MovePointerTo(display, desktop);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return looks(testsupport::kReferenceAllowedShare); }))
            << "the button stayed lit " << (pressed ? "after a press released outside" : "after the pointer left");
    }
}

// Under a window manager (openbox) the tip is no managed window: it shows over the launcher's managed windows and
// the keyboard stays where it was.
class TipsUnderAManagerE2E : public KeyboardAndTipsE2E {
protected:
    void SetUp() override { SetUpUnderWindowManager(); }
};

TEST_F(TipsUnderAManagerE2E, ATipShowsOverTheManagedWindowsWithoutTakingTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const POINT corner = TipCorner();
    const std::optional<std::pair<RECT, bool>> tip = RestOnTheServer();
    ASSERT_TRUE(tip) << "no tip came";
    EXPECT_TRUE(tip->second) << "the tip is under a managed window";
    EXPECT_NE(KeyboardPlace(), tip->first) << "the tip took the keyboard";
    Key(XK_Shift_L);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !WindowAt(corner); })) << "a key left the tip";
}

} // namespace
