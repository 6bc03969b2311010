// Keys and text from a real X server (an Xvfb of the test's own) into the edit model, through XTest key events
// alone: the editing keys reach the field as key-downs with their virtual keys, text comes through the X input
// method (Chinese and accented Latin on spare key codes), and a paste takes another program's CLIPBOARD.
#include "FieldHolds.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/present/X11Desktop.h"
#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Shell.h"
#include "support/WaitUntil.h"
#include "support/x11/TestClipboardOwner.h"
#include "support/x11/TypingField.h"
#include "support/x11/XInput.h"
#include "support/x11/XvfbPresenter.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class X11Typing : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        x = std::make_unique<testsupport::XvfbPresenter>();
        ASSERT_TRUE(x->Ready()) << "Xvfb or the presenter did not start";
        field = std::make_unique<testsupport::TypingField>(*x);
        ASSERT_TRUE(field->Ready()) << "the field did not get the keyboard";
    }
    void Key(unsigned long sym, std::initializer_list<unsigned long> held = {}) {
        testsupport::TypeKeys(x->probe, held, sym);
    }

    std::unique_ptr<testsupport::XvfbPresenter> x;
    std::unique_ptr<testsupport::TypingField> field;
};

TEST_F(X11Typing, EditingKeysAndTextFromTheInputMethodReachTheField) {
    testsupport::TypeText(x->probe, L"Hello: wörld");
    ASSERT_TRUE(FieldHolds(*field, L"Hello: wörld"));
    Key(XK_BackSpace);
    Key(XK_Left, {XK_Shift_L});
    Key(XK_Left, {XK_Shift_L});
    testsupport::TypeText(x->probe, L"中文");
    ASSERT_TRUE(FieldHolds(*field, L"Hello: wö中文"));
    // A dead key composes with the next one in the input method.
    Key(XK_dead_acute);
    Key(XK_e);
    ASSERT_TRUE(FieldHolds(*field, L"Hello: wö中文é"));
    Key(XK_BackSpace);
    Key(XK_Home);
    Key(XK_Delete);
    Key(XK_End, {XK_Shift_L});
    Key(XK_x, {XK_Control_L});
    ASSERT_TRUE(FieldHolds(*field, L""));
    // Cut went to the X clipboard, which Shift+Insert reads back.
    Key(XK_Insert, {XK_Shift_L});
    Key(XK_Insert, {XK_Shift_L});
    ASSERT_TRUE(FieldHolds(*field, L"ello: wö中文ello: wö中文"));
    // Ctrl with a letter types nothing, Delete no box character.
    Key(XK_a, {XK_Control_L});
    Key(XK_Delete);
    ASSERT_TRUE(FieldHolds(*field, L""));
}

TEST_F(X11Typing, APasteTakesAnotherProgramsClipboardAsOneLine) {
    {
        testsupport::TestClipboardOwner owner(x->server.Display(), "账号\r\nzhang_san é");
        ASSERT_TRUE(owner.Owns());
        Key(XK_v, {XK_Control_L});
        ASSERT_TRUE(FieldHolds(*field, L"账号zhang_san é"));
    }
    // A program that offers only Latin-1.
    testsupport::TestClipboardOwner latin(x->server.Display(), "caf\xE9",
                                          testsupport::TestClipboardOwner::Offers::StringOnly);
    ASSERT_TRUE(latin.Owns());
    Key(XK_Insert, {XK_Shift_L});
    ASSERT_TRUE(FieldHolds(*field, L"账号zhang_san écafé"));
}

TEST_F(X11Typing, AClipboardOwnerThatNeverAnswersCostsAShortWaitAndPastesNothing) {
    testsupport::TestClipboardOwner hung(x->server.Display(), "never",
                                         testsupport::TestClipboardOwner::Offers::NeverAnswers);
    ASSERT_TRUE(hung.Owns());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(GetClipboardText(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(hung.Requests(), 1);
    // The field still takes keys afterwards.
    testsupport::TypeText(x->probe, L"ok");
    EXPECT_TRUE(FieldHolds(*field, L"ok"));
}

} // namespace
