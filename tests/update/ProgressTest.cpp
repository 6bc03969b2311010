#include "EngineTestFixture.h"

#include "platform/msg/MessageBox.h"

namespace updatetest {
namespace {

size_t TextsPosted(const HeadlessHost& host) {
    return host.Count(kMsgProgressText);
}

TEST_F(EngineTest, EachLineShowsAndLogsATextOnceInARow) {
    engine.SetStatusText(L""); // equal to the empty start text: nothing
    engine.SetStatusText(L"正在下载登录服务器列表");
    engine.SetStatusText(L"正在下载登录服务器列表");
    Drain();
    EXPECT_EQ(TextsPosted(host), 1u);
    EXPECT_EQ(env.LogCount(L"正在下载登录服务器列表"), 1u);

    engine.SetStatusText(L"A");
    engine.SetStatusText(L"B");
    engine.SetStatusText(L"A");
    // The lines are separate: the same text on another line is shown there.
    engine.SetStageText(L"A");
    engine.SetFileText(L"A");
    Drain();
    EXPECT_EQ(TextsPosted(host), 6u);
    EXPECT_EQ(host.LineText(kLineStatus), L"A");
    EXPECT_EQ(host.LineText(kLineStage), L"A");
    EXPECT_EQ(host.LineText(kLineFile), L"A");
}

TEST_F(EngineTest, WithoutAProgressWindowTextsAreOnlyLogged) {
    engine.SetProgressWindow(nullptr);
    engine.SetStatusText(L"只写日志");
    Drain();
    EXPECT_EQ(TextsPosted(host), 0u);
    EXPECT_EQ(env.LogCount(L"只写日志"), 1u);
}

TEST_F(EngineTest, MessageBoxHidesTheProgressDialogAndHandsTheAnswerOn) {
    env.boxes.Answer({IDCANCEL, IDOK});
    PostMessageW(host.GetHandle(), kMsgShowProgress, kSwShow, 0);
    Drain();
    ASSERT_TRUE(host.ProgressShown());

    EXPECT_EQ(engine.ShowMessage(0, L"text", L"caption", MB_OKCANCEL, 1), IDCANCEL);
    Drain();
    EXPECT_FALSE(host.ProgressShown());
    EXPECT_TRUE(engine.Choices().empty()); // kind 0: nothing follows

    // Owner mode 2 takes the progress dialog's window, mode 1 the main dialog's (none here).
    engine.SetMainWindow(nullptr);
    EXPECT_EQ(engine.ShowMessage(3, L"text", L"caption", MB_OKCANCEL, 2), IDOK);
    EXPECT_EQ(engine.ShowMessage(0, L"text", L"caption", MB_OK, 1), IDOK);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].owner, host.GetHandle());
    EXPECT_EQ(boxes[2].owner, nullptr);
    EXPECT_EQ(engine.Choices(), (std::vector<std::pair<int, int>>{{3, IDOK}}));
}

TEST_F(EngineTest, ResetEmptiesBothBars) {
    PostMessageW(host.GetHandle(), kMsgBarRange, kBarOverall, 10);
    PostMessageW(host.GetHandle(), kMsgBarPos, kBarOverall, 4);
    engine.ResetProgress();
    Drain();
    EXPECT_EQ(host.BarRange(kBarOverall), 0);
    EXPECT_EQ(host.BarPos(kBarOverall), 0);
    EXPECT_EQ(host.BarRange(kBarFile), 0);
}

TEST_F(EngineTest, BarUpdatesThatChangeNothingAreNotPosted) {
    engine.ResetProgress();
    Drain();
    const auto posted = [&] { return host.Count(kMsgBarRange) + host.Count(kMsgBarPos); };
    const size_t afterReset = posted();
    struct Step {
        UINT message;
        int bar;
        LPARAM value;
        bool sent;
    };
    const Step steps[] = {
        {kMsgBarRange, kBarFile, 0, false},    // the reset's range again
        {kMsgBarPos, kBarFile, 0, false},      // the reset's position again
        {kMsgBarRange, kBarFile, 500, true},   // a new range
        {kMsgBarPos, kBarFile, 0, true},       // the same position, shown against the new range
        {kMsgBarPos, kBarFile, 500, true},     // progress
        {kMsgBarPos, kBarFile, 500, false},    // no progress
        {kMsgBarPos, kBarOverall, 0, false},   // the bars are apart: the overall position is still 0
        {kMsgBarPos, kBarOverall, 1, true},
        {kMsgBarRange, kBarFile, 0, true},     // emptied after the file
        {kMsgBarPos, kBarFile, 0, true},
    };
    size_t expected = afterReset;
    for (const Step& step : steps) {
        engine.PostBar(step.message, step.bar, step.value);
        Drain();
        expected += step.sent ? 1 : 0;
        EXPECT_EQ(posted(), expected) << "bar " << step.bar << " message " << step.message << " value " << step.value;
    }
    EXPECT_EQ(host.BarRange(kBarFile), 0);
    EXPECT_EQ(host.BarPos(kBarOverall), 1);

    // An update made while no dialog was there still reaches the dialog that comes.
    engine.SetProgressWindow(nullptr);
    engine.PostBar(kMsgBarPos, kBarOverall, 2);
    engine.SetProgressWindow(host.GetHandle());
    engine.PostBar(kMsgBarPos, kBarOverall, 2);
    Drain();
    EXPECT_EQ(host.BarPos(kBarOverall), 2);
}

} // namespace
} // namespace updatetest
