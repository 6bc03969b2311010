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
    engine.comparison = [&](int mode) {
        if (mode == 1) {
            // Stays busy until asked to stop, as a long comparison does.
            while (engine.m_StopRequested.load() == 0)
                std::this_thread::yield();
            firstSawStop = true;
            firstEnded = true;
        } else {
            secondSawFirstEnded = firstEnded.load();
        }
        return true;
    };
    ASSERT_TRUE(engine.RunWorker(1));
    ASSERT_TRUE(engine.RunWorker(2));
    ASSERT_TRUE(engine.WaitStop(60000));
    EXPECT_TRUE(firstSawStop);
    EXPECT_TRUE(secondSawFirstEnded);
    EXPECT_EQ(engine.Calls(), (std::vector<std::string>{"RunComparison 1", "RunComparison 2"}));
    // The first run's end was consumed by the second start; no stage failure was reported for the stopped run.
    Drain();
    EXPECT_EQ(host.Count(kMsgStageResult), 0u);
}

TEST_F(EngineTest, ComparisonThatThrowsEndsTheWaitAndFailsItsListStage) {
    engine.comparison = [](int) -> bool { throw std::runtime_error("broken list"); };
    ASSERT_TRUE(engine.RunWorker(1));
    ASSERT_TRUE(engine.WaitStop(60000));
    ASSERT_TRUE(Pump([&] { return host.CountStage(6, false) == 1; }));
    EXPECT_EQ(env.LogCount(L"更新线程异常: broken list"), 1u);
}

} // namespace
} // namespace updatetest
