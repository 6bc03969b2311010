#include "core/system/RunStageRec.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

uint32_t g_now = 0;
uint32_t TestTick() {
    return g_now;
}

class RunStageRecTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("IsNewPlayer");
        g_now = 1000;
        CQzRunStageRec::SetTickSource(TestTick);
    }
    void TearDown() override {
        CQzRunStageRec::SetTickSource(nullptr);
        unsetenv("IsNewPlayer");
    }
    CQzRunStageRec rec;
};

TEST_F(RunStageRecTest, ReturningPlayerRecordsNothing) {
    rec.Start(2);
    rec.BeginStage(1);
    rec.EndStage(7, 2);
    EXPECT_EQ(rec.runKind(), -1);
    EXPECT_TRUE(rec.stages().empty());
    EXPECT_FALSE(IsNewPlayerEnv());
}

TEST_F(RunStageRecTest, NewPlayerIsMarkedInEnvironment) {
    rec.SetNewPlayer("http://first.run/");
    EXPECT_TRUE(rec.recording());
    EXPECT_EQ(rec.firstRunUrl(), "http://first.run/");
    EXPECT_STREQ(std::getenv("IsNewPlayer"), "1");
    EXPECT_TRUE(IsNewPlayerEnv());
    setenv("IsNewPlayer", "yes", 1);
    EXPECT_TRUE(IsNewPlayerEnv());
    setenv("IsNewPlayer", "", 1);
    EXPECT_FALSE(IsNewPlayerEnv());
}

TEST_F(RunStageRecTest, StagesAreTimedAndEndedAsTheirTemplateSays) {
    rec.SetNewPlayer("u");
    rec.Start(2);
    ASSERT_EQ(rec.stages().size(), 8u);
    EXPECT_EQ(rec.runKind(), 2);
    EXPECT_EQ(rec.stages()[0].startTick, 1000);

    g_now = 1500;
    rec.BeginStage(1);
    rec.BeginStage(2); // never timed: keeps -1
    g_now = 1750;
    rec.EndStage(1, 1);
    rec.EndStage(0, 0); // elapsed kept, end value not
    rec.EndStage(7, 2); // end value kept, not timed
    rec.EndStage(3, 1); // timed but never begun: elapsed is the tick itself
    rec.EndStage(8, 1); // outside the table: ignored
    rec.EndStage(-1, 1);

    const auto& s = rec.stages();
    EXPECT_EQ(s[0].elapsedMs, 750);
    EXPECT_EQ(s[0].value, -1);
    EXPECT_EQ(s[1].elapsedMs, 250);
    EXPECT_EQ(s[1].value, 1);
    EXPECT_EQ(s[2].startTick, -1);
    EXPECT_EQ(s[7].elapsedMs, 0);
    EXPECT_EQ(s[7].value, 2);
    EXPECT_EQ(s[3].elapsedMs, 1750);

    // A clock that went backwards never gives a negative time; ending twice overwrites.
    g_now = 1200;
    rec.EndStage(1, 2);
    EXPECT_EQ(s[1].elapsedMs, 0);
    EXPECT_EQ(s[1].value, 2);

    // A second start resets every record and restarts stage 0.
    g_now = 5000;
    rec.Start(1);
    EXPECT_EQ(rec.runKind(), 1);
    EXPECT_EQ(s[0].startTick, 5000);
    EXPECT_EQ(s[1].value, 0);
    EXPECT_EQ(s[7].value, 0);
    EXPECT_EQ(s[3].elapsedMs, 0);
}

TEST_F(RunStageRecTest, GetInstanceGivesOneObject) {
    EXPECT_EQ(&CQzRunStageRec::GetInstance(), &CQzRunStageRec::GetInstance());
    EXPECT_EQ(CQzRunStageRec::GetInstance().runKind(), -1);
}

} // namespace
