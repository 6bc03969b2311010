#include "update/FileFetches.h"

#include "support/OperatorSite.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using Report = std::tuple<UpdateStage, bool, uint64_t>;

class ReportLog {
public:
    FileFetches::Reporter Reporter() {
        return [this](UpdateStage stage, bool ok, uint64_t sequence) {
            std::lock_guard guard(m_lock);
            m_reports.emplace_back(stage, ok, sequence);
        };
    }
    std::vector<Report> Reports() {
        std::lock_guard guard(m_lock);
        return m_reports;
    }

private:
    std::mutex m_lock;
    std::vector<Report> m_reports;
};

// Ends are checked and reported in the order the transfers ended, with the digest of the written bytes read back;
// the end of a fetch the walk dropped is reported to no one and its file is deleted.
TEST(FileFetches, EndsAreReportedInOrderAndADroppedFetchLeavesNothing) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "first", "first bytes");
    testsupport::WriteFile(dir / "dropped", "dropped bytes");
    ReportLog log;
    FileFetches fetches(log.Reporter());
    const uint64_t first = fetches.Add(UpdateStage::ClientFile);
    const uint64_t failed = fetches.Add(UpdateStage::ClientFile);
    fetches.TransferEnded(first, true, 0, (dir / "first").wstring());
    fetches.TransferEnded(failed, false, 404, {});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Reports().size() == 2; }));
    EXPECT_EQ(log.Reports(), (std::vector<Report>{{UpdateStage::ClientFile, true, first},
                                                  {UpdateStage::ClientFile, false, failed}}));
    const auto firstEnd = fetches.TakeEnd(first);
    ASSERT_TRUE(firstEnd);
    EXPECT_EQ(firstEnd->md5, testsupport::Md5Text("first bytes"));
    EXPECT_EQ(fetches.TakeEnd(failed)->result, 404);
    EXPECT_FALSE(fetches.TakeEnd(first)) << "an end is taken once";

    const uint64_t dropped = fetches.Add(UpdateStage::ClientFile);
    fetches.Clear();
    fetches.TransferEnded(dropped, true, 0, (dir / "dropped").wstring());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !std::filesystem::exists(dir / "dropped"); }));
    EXPECT_EQ(log.Reports().size(), 2u);
    EXPECT_EQ(fetches.Arrive(dropped), FileFetches::Arrival::Stale);
}

// An end handled while an earlier entry is still being handled (a box's message loop runs the next message) waits
// for its turn and is reported again once its fetch is current, once.
TEST(FileFetches, AnEndThatArrivesBeforeItsTurnIsReportedAgainOnceCurrent) {
    FileFetches fetches(nullptr);
    const uint64_t current = fetches.Add(UpdateStage::AgentFile);
    const uint64_t next = fetches.Add(UpdateStage::AgentFile);
    fetches.RecordEnd(next, {true, 0, L"/nowhere", "MD5"});
    EXPECT_EQ(fetches.Arrive(next), FileFetches::Arrival::Ahead);
    EXPECT_FALSE(fetches.TakeDeferredCurrent()) << "the current fetch's own end has not come";
    EXPECT_EQ(fetches.Arrive(current), FileFetches::Arrival::Current);

    fetches.PopCurrent();
    EXPECT_EQ(fetches.Current(), next);
    const auto again = fetches.TakeDeferredCurrent();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (std::pair{UpdateStage::AgentFile, true}));
    EXPECT_FALSE(fetches.TakeDeferredCurrent());
    EXPECT_EQ(fetches.Arrive(current), FileFetches::Arrival::Stale);
}

} // namespace
