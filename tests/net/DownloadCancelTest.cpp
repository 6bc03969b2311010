#include "net/HttpDownloadMgr.h"

#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/TempDir.h"
#include "platform/msg/Sync.h"
#include "core/system/ThreadBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

using namespace testsupport;

struct Results {
    std::mutex lock;
    std::condition_variable changed;
    std::map<intptr_t, int> finished; // user value -> result
    std::map<intptr_t, bool> sized;

    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), done);
    }
};
Results* g_results = nullptr;

int Record(intptr_t user, int kind, int code, DownloadTaskRecord*, int64_t, const char*) {
    std::lock_guard guard(g_results->lock);
    if (kind == 3)
        g_results->finished[user] = code;
    if (kind == 1)
        g_results->sized[user] = true;
    g_results->changed.notify_all();
    return 0;
}

// An engine of its own (workers left running by other tests in this process could take tasks meant to wait),
// with one worker held by a transfer that only a cancel ends (owner 1), so further tasks stay queued.
class DownloadCancel : public ::testing::Test {
protected:
    void SetUp() override {
        g_results = &results;
        HttpClientOptions single;
        single.maxWorkers = 1;
        single.lowSpeedTimeSec = 600;
        engine.SetOptions(single);
        engine.DownloadFileAsync(stalled.Url("/a").c_str(), (dir.wide() + L"/a").c_str(), &Record, 1);
        ASSERT_TRUE(results.WaitFor([&] { return results.sized.count(1) > 0; }));
    }
    void TearDown() override { g_results = nullptr; }

    Results results;
    RawHttpServer stalled{RawHttpServer::Fault::Stall, PatternBytes(0, 9000)};
    HttpTestServer server;
    TempDir dir;
    HttpDownloadMgr engine; // declared last: its threads end before the rest goes
};

TEST_F(DownloadCancel, EndsOnlyTheNamedTasks) {
    server.AddFile("/other", "other owner");
    server.AddFile("/queued", "never fetched");
    // Owner 1 has a running (stalled) transfer and a queued one; owner 3's task waits behind them.
    engine.DownloadFileAsync(server.Url("/queued").c_str(), (dir.wide() + L"/b").c_str(), &Record, 1);
    engine.DownloadFileAsync(server.Url("/other").c_str(), (dir.wide() + L"/other").c_str(), &Record, 3);
    engine.CancelTasksOf(&Record, 1);
    ASSERT_TRUE(results.WaitFor([&] { return results.finished.count(1) > 0 && results.finished.count(3) > 0; }));

    EXPECT_EQ(results.finished[1], kDlInterrupted);
    EXPECT_EQ(results.finished[3], 0);
    EXPECT_EQ(ReadFile(dir.path() / "other"), "other owner");
    EXPECT_EQ(server.CountRequests("/queued"), 0);
}

// A caller waiting for a task that is dropped from the queue gets its finish: once, with 269.
TEST_F(DownloadCancel, DroppedQueuedTaskFinishesOnceSoItsWaiterReturns) {
    server.AddFile("/queued", "never fetched");
    // Queued behind the stall as a synchronous download queues it, with a completion to wait on.
    DownloadTaskRecord waited;
    waited.callback = &Record;
    waited.userValue = 2;
    waited.url = server.Url("/queued");
    waited.targetPath = dir.wide() + L"/b";
    waited.completion = std::make_shared<WaitObjectEx>(new WaitObject, true);
    const auto completion = waited.completion;
    engine.AddTask(waited, false);
    engine.CancelTasksOf(&Record, 2);

    ASSERT_EQ(WaitForSingleObject(completion->waitObject->m_hEvent, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(completion->waitObject->m_nResult, kDlInterrupted);
    {
        std::lock_guard guard(results.lock);
        EXPECT_EQ(results.finished[2], kDlInterrupted);
    }
    engine.CancelTasksOf(&Record, 1);
    ASSERT_TRUE(results.WaitFor([&] { return results.finished.count(1) > 0; }));
    EXPECT_EQ(completion->completionCount, 1) << "finished exactly once";
    EXPECT_EQ(server.CountRequests("/queued"), 0);
}

} // namespace
