/*
 * Checks which step follows when the player answers an error box. ShowErrorChoice shows the box
 * for a kind, takes the answer from the scripted boxes and returns the decision, while
 * DecideErrorChoice is given the answer directly and shows what is decided and logged. Both read
 * an ErrorChoiceContext, whose serverChosen and clientverno change the step and the wording of the
 * log.
 */
#include "update/ErrorChoices.h"

#include "UpdateTestLog.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Step = ErrorNextStep;

TEST(ErrorChoicesTest, EachKindWithEachAnswer) {
    // One row of the table: a kind and an answer, then the expected decision. followUpBoxes counts
    // the boxes shown after the first one.
    struct Case {
        int kind;
        int answer;
        Step step;
        bool clearDigest;
        size_t followUpBoxes;
    };
    // In these rows the digest is cleared just for kinds 1 to 3 answered with OK, and a second box
    // follows just when kind 4 or 5 is cancelled.
    const std::vector<Case> cases = {
        {1, IDOK, Step::FinishClientUpdate, true, 0},    {1, IDCANCEL, Step::Nothing, false, 0},
        {2, IDOK, Step::FinishClientUpdate, true, 0},    {2, IDCANCEL, Step::Nothing, false, 0},
        {3, IDOK, Step::FinishClientUpdate, true, 0},    {3, IDCANCEL, Step::Nothing, false, 0},
        {4, IDOK, Step::FinishOemUpdate, false, 0},      {4, IDCANCEL, Step::EndUpdate, false, 1},
        {5, IDOK, Step::FinishOemUpdate, false, 0},      {5, IDCANCEL, Step::EndUpdate, false, 1},
        {6, IDTRYAGAIN, Step::AskCloseClientAgain, false, 0},
        {6, IDCONTINUE, Step::FinishClientUpdate, false, 0}, // the expected digest is kept
        {6, IDCANCEL, Step::QuitLauncher, false, 0},     {7, IDOK, Step::RepairServer, false, 0},
        {7, IDCANCEL, Step::MinimiseAndQuit, false, 0},  {8, IDOK, Step::Nothing, false, 0},
    };
    ErrorChoiceContext context;
    // Kind 1 with OK finishes the client update just because a server is chosen; without one the
    // same answer ends the update, as the next test shows.
    context.serverChosen = true;
    context.lastResultText = L"E42";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " answer " << c.answer);
        // New boxes for each row, so shown[0] is this row's own box and no answer is left over
        // from the row before.
        testsupport::ScriptedMessageBoxes boxes;
        // One answer is scripted even where two boxes appear; the follow-up has just an OK button
        // and is left to the default confirmation.
        boxes.Answer({c.answer});
        const ErrorChoiceDecision decision = ShowErrorChoice(c.kind, L"text", L"提示", context);
        EXPECT_EQ(decision.step, c.step);
        EXPECT_EQ(decision.clearExpectedDigest, c.clearDigest);
        const auto shown = boxes.Shown();
        // Fatal on a mismatch, because shown[0] and shown[1] are read below.
        ASSERT_EQ(shown.size(), 1 + c.followUpBoxes);
        EXPECT_EQ(shown[0].text, L"text");
        EXPECT_EQ(shown[0].caption, L"提示");
        EXPECT_EQ(shown[0].style, c.kind == 6 ? (MB_CANCELTRYCONTINUE | MB_DEFBUTTON2) : MB_OKCANCEL);
        if (c.followUpBoxes) {
            EXPECT_EQ(shown[1].style, MB_OK);
            EXPECT_EQ(shown[1].caption, L"");
            // The follow-up text ends with lastResultText, so cancelling kind 4 gives the first
            // sentence followed by "ERROR:E42".
            EXPECT_EQ(shown[1].text, (c.kind == 4 ? std::wstring(L"OEM资料列表下载遇到错误!可点[进入游戏]继续游戏!\r\nERROR:")
                                                  : std::wstring(L"根据差异列表更新OEM资料遇到错误!点[确定]忽略并继续游戏!\r\nERROR:")) +
                                         L"E42");
        }
    }
}

TEST(ErrorChoicesTest, KindOneBeforeAnyServerWasChosenStartsNoGame) {
    testsupport::TempDir dir;
    UpdateTestLog log(dir);
    ErrorChoiceContext context; // no server yet: the sub-package version file failed at launcher start
    // A test client number is set, yet the log line expected below is the official one: without a
    // chosen server the number does not change the wording.
    context.clientverno = "17";
    const ErrorChoiceDecision decision = DecideErrorChoice(1, IDOK, context);
    EXPECT_EQ(decision.step, Step::EndUpdate);
    EXPECT_TRUE(decision.clearExpectedDigest);
    EXPECT_NE(log.Text().find(L"官方资料更新信息文件下载遇到错误，用户选择跳过并直接进入游戏"), std::wstring::npos);
}

TEST(ErrorChoicesTest, KindOneNamesTheTestClientSkipForATestServer) {
    testsupport::TempDir dir;
    UpdateTestLog log(dir);
    ErrorChoiceContext context;
    // Kind, answer and client number are the same as in the test before; the chosen server alone
    // turns the step into FinishClientUpdate and the log line into that of the test client.
    context.serverChosen = true;
    context.clientverno = "17";
    EXPECT_EQ(DecideErrorChoice(1, IDOK, context).step, Step::FinishClientUpdate);
    EXPECT_NE(log.Text().find(L"测试客户端更新信息文件下载遇到错误，用户选择跳过并直接进入游戏"), std::wstring::npos);
}

TEST(ErrorChoicesTest, RunningClientBoxDefaultsToTryAgain) {
    testsupport::ScriptedMessageBoxes boxes; // no script: the player just confirms the box
    // The box has Cancel, Try Again and Continue in this order, and MB_DEFBUTTON2 makes the second
    // the default, so a plain confirmation means Try Again.
    EXPECT_EQ(ShowErrorChoice(6, L"text", L"注意", {}).step, Step::AskCloseClientAgain);
}

TEST(ErrorChoicesTest, InformationBoxHasNoFollowUp) {
    testsupport::ScriptedMessageBoxes boxes;
    EXPECT_EQ(ShowErrorChoice(0, L"info", L"", {}).step, Step::Nothing);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].style, MB_OK);
}

} // namespace
