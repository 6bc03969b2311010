#include "EngineTestFixture.h"

#include <stdexcept>

namespace updatetest {
namespace {

// A second comparison asks the running one to stop and starts only after it has ended; the UI thread's wait
// then ends with the second run.
TEST_F(EngineTest, NewComparisonStartsOnlyAfterTheRunningOneHasEnded) {
    std::atomic<bool> firstSawStop{false};
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondSawFirstEnded{false};
    engine.comparison = [&](UpdateKind kind) {
        if (kind == UpdateKind::Client) {
            // Stays busy until asked to stop, as a long comparison does.
            while (!engine.StopRequested())
                std::this_thread::yield();
            firstSawStop = true;
            firstEnded = true;
        } else {
            secondSawFirstEnded = firstEnded.load();
        }
        return true;
    };
    ASSERT_TRUE(engine.RunWorker(UpdateKind::Client));
    ASSERT_TRUE(engine.RunWorker(UpdateKind::AgentResources));
    ASSERT_TRUE(engine.WaitStop(60000));
    EXPECT_TRUE(firstSawStop);
    EXPECT_TRUE(secondSawFirstEnded);
    EXPECT_EQ(engine.Calls(), (std::vector<std::string>{"RunComparison 1", "RunComparison 2"}));
    // The first run's end was consumed by the second start; no stage failure was reported for the stopped run.
    Drain();
    EXPECT_EQ(host.Count(kMsgStageResult), 0u);
}

TEST_F(EngineTest, ComparisonThatThrowsEndsTheWaitAndFailsItsListStage) {
    testsupport::WriteFile(env.Client("DownloadTemp/full.txt"), "broken list");
    engine.comparison = [](UpdateKind) -> bool { throw std::runtime_error("broken list"); };
    ASSERT_TRUE(engine.RunWorker(UpdateKind::Client));
    ASSERT_TRUE(engine.WaitStop(60000));
    ASSERT_TRUE(Pump([&] { return host.CountStage(UpdateStage::VersionList, false) == 1; }));
    EXPECT_EQ(env.LogCount(L"更新线程异常: broken list"), 1u);
    EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp/full.txt"))) << "the list that failed is kept";
}

} // namespace
} // namespace updatetest
