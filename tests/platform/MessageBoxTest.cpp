/*
 * Checks how message boxes are answered without a user. The style alone decides the default
 * answer; a scripted presenter replaces the current one for its lifetime, hands out prepared
 * answers and then falls back to that default. The terminal presenter is called directly, and its
 * standard error output and log line are compared.
 */
#include "platform/msg/MessageBox.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/ScriptedMessageBoxes.h"

namespace {

TEST(MessageBoxTest, DefaultAnswerFollowsButtonsAndDefaultFlag) {
    // The button set fixes the order of the answers and the MB_DEFBUTTON flag picks one by
    // position: for MB_YESNOCANCEL with MB_DEFBUTTON3 that is the third, IDCANCEL. Icon bits do
    // not change the answer.
    struct Case {
        UINT style;
        int expected;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        // A default beyond the buttons falls back to the first.
        {MB_OK | MB_DEFBUTTON3, IDOK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::DefaultAnswerOf(c.style), c.expected) << std::hex << c.style;
    }
}

TEST(MessageBoxTest, ScriptedPresenterRecordsBoxesFromAnyThreadAndRestoresThePreviousOne) {
    {
        testsupport::ScriptedMessageBoxes boxes;
        boxes.Answer({IDNO});
        int fromWorker = 0;
        std::thread worker([&] { fromWorker = MessageBox(nullptr, L"继续吗?", L"提示", MB_YESNO); });
        // The join makes the worker's write visible here, so a plain int is enough.
        worker.join();
        EXPECT_EQ(fromWorker, IDNO);
        // The script ran out: the box takes its default.
        EXPECT_EQ(MessageBox(nullptr, L"second", L"caption", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
        const auto shown = boxes.Shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, L"继续吗?");
        EXPECT_EQ(shown[0].caption, L"提示");
        EXPECT_EQ(shown[0].style, MB_YESNO);
    }
    // Without a terminal on standard input the default presenter answers the default button.
    testsupport::ScriptedMessageBoxes outer;
    {
        // While inner exists it takes the boxes; at the end of the block outer is in place again
        // and must have recorded only the later one.
        testsupport::ScriptedMessageBoxes inner;
        MessageBox(nullptr, L"inner", L"c", MB_OK);
    }
    MessageBox(nullptr, L"outer", L"c", MB_OK);
    ASSERT_EQ(outer.Shown().size(), 1u);
    EXPECT_EQ(outer.Shown()[0].text, L"outer");
}

} // namespace

TEST(MessageBoxTest, TerminalBoxesAlwaysShowACaption) {
    // An empty caption is replaced by 错误, so neither the terminal nor the log shows empty
    // brackets.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"提示", "[提示]"},
        {L"", "[错误]"},
    };
    for (const auto& [caption, shown] : cases) {
        std::wstring logged;
        platform::TerminalMessageBoxPresenter presenter([&](const std::wstring& line) { logged = line; });
        // Capturing has to start before Show writes, and GetCapturedStderr ends it for each round.
        testing::internal::CaptureStderr();
        presenter.Show({nullptr, L"服务器列表中以下服的IP配错", caption, MB_OK});
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_NE(output.find(shown + "\n服务器列表中以下服的IP配错"), std::string::npos) << output;
        EXPECT_EQ(output.find("[]"), std::string::npos) << output;
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the logged line is left open.
        EXPECT_EQ(logged.rfind(L"message box [" + (caption.empty() ? std::wstring(L"错误") : caption) + L"]", 0), 0u);
    }
}
