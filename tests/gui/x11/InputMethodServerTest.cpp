// The X input method servers players run, and ones that stop answering in the middle of their exchange with the
// launcher (hung, crashed or ended): the presenter's opening still returns, after a short wait, and keys go on
// typing by their key symbols; a server that comes back is taken again.
#include "FieldHolds.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/present/X11Desktop.h"
#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Shell.h"
#include "support/DebugLines.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/x11/SilentInputMethod.h"
#include "support/x11/TestInputMethod.h"
#include "support/x11/TypingField.h"
#include "support/x11/XInput.h"
#include "support/x11/XvfbPresenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Xlib's macros (None, Bool, Status ...) must come after gtest's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using testsupport::SilentInputMethod;

struct SilenceCase {
    const char* name;
    SilentInputMethod::Silence silence;
    // The silent server still owns its name: the wait ends at the time limit. A server that went away is noticed
    // as gone, before it.
    bool waitsForTheLimit;
};

void PrintTo(const SilenceCase& silence, std::ostream* out) {
    *out << silence.name;
}

class InputMethodServerSilence : public ::testing::TestWithParam<SilenceCase> {
protected:
    // The server goes before the X server it is a client of.
    std::unique_ptr<testsupport::XvfbPresenter> x;
    std::unique_ptr<SilentInputMethod> server;
};

TEST_P(InputMethodServerSilence, TheLauncherOpensAndKeysTypeWithoutTheServer) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    testsupport::ScopedEnv modifiers("XMODIFIERS", "@im=silent");
    testsupport::DebugLines log;
    x = std::make_unique<testsupport::XvfbPresenter>("640x480x24", false, [&](const std::string& display) {
        server = std::make_unique<SilentInputMethod>(display, "silent", GetParam().silence);
    });
    ASSERT_TRUE(server && server->Listed());
    ASSERT_TRUE(x->Ready()) << "the presenter did not open";
    EXPECT_TRUE(server->Reached()) << "the launcher never reached the point where the server stops answering";
    EXPECT_TRUE(log.Contains(GetParam().waitsForTheLimit ? L"did not answer a call in time; the call is ended"
                                                         : L"went away during a call; the call is ended"))
        << log.Text();

    testsupport::TypingField field(*x);
    ASSERT_TRUE(field.Ready()) << "the field did not get the keyboard";
    testsupport::TypeText(x->probe, L"ok");
    EXPECT_TRUE(FieldHolds(field, L"ok"));
}

// A field of the test's own window, typed into through ibus's XIM server with the libpinyin engine.
class IbusTyping : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::Xvfb::Installed())
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        if (!testsupport::TestInputMethod::Installed(testsupport::TestInputMethod::Server::Ibus))
            GTEST_SKIP() << "ibus with libpinyin is not installed (scripts/setup installs it)";
        x = std::make_unique<testsupport::XvfbPresenter>("800x600x24", false, [&](const std::string& display) {
            ibus = std::make_unique<testsupport::TestInputMethod>(display, dir / "ibus",
                                                                  testsupport::TestInputMethod::Server::Ibus);
            if (stoppedAtStart && ibus->Running())
                stoppedAtStart = ibus->StopXimServer();
        });
        ASSERT_TRUE(ibus && ibus->Running()) << (ibus ? ibus->Output() : std::string());
        ASSERT_TRUE(stoppedAtStart == stopsAtStart) << "ibus's XIM server could not be stopped\n" << ibus->Output();
        ASSERT_TRUE(x->Ready()) << "Xvfb or the presenter did not start";
        field = std::make_unique<testsupport::TypingField>(*x);
        ASSERT_TRUE(field->Ready()) << "the field did not get the keyboard";
    }
    // Pinyin typed into the field: the candidates open at its caret, and Space picks the first.
    void TypePinyin(const std::wstring& pinyin, const std::string& name) {
        testsupport::TypeText(x->probe, pinyin);
        RECT place;
        field->edit.GetWindowRect(&place);
        std::string where;
        const bool atTheCaret = ibus->OpensAtTheCaret(x->probe, place, 290, where);
        EXPECT_TRUE(atTheCaret) << name << ": " << where << "\n" << ibus->Output() << log.Text();
        testsupport::TypeKeys(x->probe, {}, XK_space);
    }

    // Set by a test's fixture: ibus's XIM server is stopped before the presenter opens.
    bool stopsAtStart = false;
    bool stoppedAtStart = false;
    testsupport::DebugLines log;
    testsupport::ScopedEnv modifiers{"XMODIFIERS", "@im=ibus"};
    testsupport::TempDir dir;
    // The input method and the window go before the X server they are clients of.
    std::unique_ptr<testsupport::XvfbPresenter> x;
    std::unique_ptr<testsupport::TestInputMethod> ibus;
    std::unique_ptr<testsupport::TypingField> field;
};

// The words come through ibus with its candidates at the caret; its XIM server still runs afterwards. Ended in the
// middle of typing, the field goes on taking keys by their symbols, and a new server is taken once it lists itself.
TEST_F(IbusTyping, PinyinArrivesAndAServerEndedMidwayIsTakenAgainWhenANewOneStarts) {
    ASSERT_TRUE(ibus->StartComposing(x->probe)) << ibus->Output();
    TypePinyin(L"ihao", "first words");
    ASSERT_TRUE(FieldHolds(*field, L"你好"));
    EXPECT_NE(ibus->XimServer(), 0) << "ibus's XIM server ended\n" << ibus->Output();

    testsupport::TypeText(x->probe, L"zhong");
    ibus->KillXimServer();
    // Keys on their way to the server as it ends are lost with it; those after the launcher noticed type.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Contains(L"server went away"); })) << log.Text();
    testsupport::TypeText(x->probe, L"ab");
    ASSERT_TRUE(FieldHolds(*field, L"你好ab"));

    ASSERT_TRUE(ibus->StartXimServer()) << ibus->Output();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Contains(L"keys type through it"); }))
        << "the new server was not taken\n"
        << ibus->Output();
    TypePinyin(L"nihao", "after the new server");
    EXPECT_TRUE(FieldHolds(*field, L"你好ab你好"));
}

// Stopped as a window of the launcher opens (a stalled or swapped-out process: it still owns its name), ibus's XIM
// server has the making of the window's context cut short at the time limit and is dropped; it goes on a second later
// and is taken again, though it never lists itself anew: pinyin composes again. The server's windows that went
// meanwhile cost no X error.
TEST_F(IbusTyping, AServerThatStoppedForAWhileIsTakenAgainOnceItAnswers) {
    ASSERT_TRUE(ibus->StopXimServer()) << ibus->Output();
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, L"test", L"", WS_POPUP | WS_VISIBLE, MakeRect(450, 350, 120, 60), nullptr, 0));
    EXPECT_NE(x->WaitUntilShown(other), 0u);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Contains(L"did not answer a call in time"); }))
        << log.Text();
    // The pause is what is tested: the server goes on well after the launcher gave up on it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ibus->ContinueXimServer();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Contains(L"keys type through it"); }))
        << "the server was not taken again\n"
        << log.Text() << ibus->Output();

    ASSERT_TRUE(ibus->StartComposing(x->probe)) << ibus->Output();
    TypePinyin(L"ihao", "after the pause");
    EXPECT_TRUE(FieldHolds(*field, L"你好"));
    other.DestroyWindow();
    EXPECT_FALSE(log.Contains(L"X error")) << log.Text();
}

class IbusStoppedAtStart : public IbusTyping {
protected:
    IbusStoppedAtStart() { stopsAtStart = stoppedAtStart = true; }
};

// Stopped before the launcher starts (a stalled process: it owns its name and is listed), ibus's XIM server has the
// opening's first question refused at the time limit: the launcher opens and its field takes keys. The server goes
// on later and is taken: pinyin composes.
TEST_F(IbusStoppedAtStart, TheLauncherOpensAndTakesTheServerOnceItGoesOn) {
    EXPECT_TRUE(log.Contains(L"did not answer a call in time")) << log.Text();
    testsupport::TypeText(x->probe, L"ok");
    EXPECT_TRUE(FieldHolds(*field, L"ok"));
    ibus->ContinueXimServer();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Contains(L"keys type through it"); }))
        << "the server was not taken\n"
        << log.Text() << ibus->Output();
    ASSERT_TRUE(ibus->StartComposing(x->probe)) << ibus->Output();
    TypePinyin(L"ihao", "once it goes on");
    EXPECT_TRUE(FieldHolds(*field, L"ok你好"));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, InputMethodServerSilence,
    ::testing::Values(SilenceCase{"SilentAtLocales", SilentInputMethod::Silence::AtLocales, true},
                      SilenceCase{"SilentAtConnect", SilentInputMethod::Silence::AtConnect, true},
                      SilenceCase{"SilentAfterConnect", SilentInputMethod::Silence::AfterConnect, true},
                      SilenceCase{"GoneAtConnect", SilentInputMethod::Silence::GoneAtConnect, false}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

} // namespace
