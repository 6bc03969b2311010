/*
 * Exercises the download engine as its callers use it: blocking downloads, downloads with a
 * callback, walking a mirror list, cancelling, and stopping the process-wide engine. Workers run
 * the transfers while a manager thread delivers the callbacks, so events are gathered in a
 * CallbackLog under its lock, and a test waits for the expected number of finishes before it reads
 * them. The callback's user value is the address of a TaskTag, so tag and log have to stay in
 * place until the task has finished.
 */
#include "net/HttpDownloadMgr.h"

#include "core/web/UrlResolve.h"
#include "net/HttpClient.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "platform/msg/Sync.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace testsupport;

const std::string kBody = PatternBytes(0, 40000);

// Callback events of asynchronous tasks, gathered on the engine's manager thread.
struct CallbackLog {
    // One callback as it arrived. In these tests kind 1 reports the size, 5 progress and 3 the
    // finish, whose code is the result.
    struct Event {
        int kind;
        int code;
        int64_t value;
        // The thread the callback ran on, kept to tell the manager thread from the caller's.
        std::thread::id thread;
    };
    // Guards `events` and `finished`, which the callback thread writes while the test thread
    // waits.
    std::mutex lock;
    std::condition_variable changed;
    // Keyed by the task's tag, so that one log can serve many tasks at once.
    std::map<intptr_t, std::vector<Event>> events;
    // Finishes of all tags together, not of one task.
    int finished = 0;

    void Add(intptr_t tag, int kind, int code, int64_t value) {
        std::lock_guard guard(lock);
        events[tag].push_back({kind, code, value, std::this_thread::get_id()});
        finished += kind == 3 ? 1 : 0;
        changed.notify_all();
    }
    // False when fewer tasks finished within a minute, so that a lost finish fails the test instead of hanging it.
    bool WaitFinished(int count) {
        // The condition is tested before the first sleep, so finishes that came before this call
        // are counted too.
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] { return finished >= count; });
    }
};

// The user value of a task: the log and the task's tag.
struct TaskTag {
    CallbackLog* log;
    intptr_t tag;
};

int RecordEvent(intptr_t user, int kind, int code, DownloadTaskRecord*, int64_t value, const char*) {
    // The engine hands the number back unchanged; it is a pointer to a tag that the test still
    // owns.
    auto* task = reinterpret_cast<TaskTag*>(user);
    task->log->Add(task->tag, kind, code, value);
    return 0;
}

// Walks a mirror list the way owners do: next mirror after each failure, stop on success or exhaustion.
struct MirrorOutcome {
    std::vector<int> results;
    // Stays -1 when the list holds no address at all.
    int final = -1;
};

// The first mirror runs with `firstOptions`, the others with the defaults.
MirrorOutcome DownloadFromMirrors(HttpDownloadMgr& engine, const std::string& mirrors, const std::wstring& target,
                                  const HttpClientOptions& firstOptions = {}) {
    MirrorOutcome outcome;
    MultiUrlCfg list(mirrors);
    // The first attempt gets its own options because a stall needs a short low-speed limit, which
    // the mirrors after it should not inherit.
    engine.SetOptions(firstOptions);
    for (std::string url = list.Next(); !url.empty(); url = list.Next()) {
        outcome.final = engine.DownloadFile(url.c_str(), target.c_str());
        // Back to the defaults before the next mirror. Later rounds repeat this without effect.
        engine.SetOptions(HttpClientOptions{});
        outcome.results.push_back(outcome.final);
        // A success ends the walk even when mirrors remain.
        if (outcome.final == 0 || list.IsExhausted())
            break;
    }
    return outcome;
}

HttpClientOptions QuickStallOptions() {
    HttpClientOptions options;
    options.lowSpeedLimit = 1000;
    options.lowSpeedTimeSec = 1;
    return options;
}

TEST(HttpDownloadMgr, EveryFaultOnTheFirstMirrorMovesOnToTheSecond) {
    HttpTestServer good;
    good.AddFile("/file.bin", kBody);
    HttpTestServer bad;
    bad.AddStatus("/missing", 404, "<html>gone</html>");
    bad.AddStatus("/broken", 500, "<html>oops</html>");
    bad.AddFile("/file.bin", kBody);
    bad.AddRedirectChain("/r3", 3, "/file.bin");
    RawHttpServer shortBody(RawHttpServer::Fault::ShortBody, kBody);
    RawHttpServer reset(RawHttpServer::Fault::ResetMidBody, PatternBytes(0, 4 << 20));
    RawHttpServer stall(RawHttpServer::Fault::Stall, kBody);

    // Only a stall waits for the low-speed limit; a short limit on any other transfer could end one that a loaded
    // machine merely delays.
    struct Case {
        const char* name;
        std::string firstMirror;
        std::set<int> firstCodes;
        HttpClientOptions firstOptions = {};
    };
    const Case cases[] = {
        {"404", bad.Url("/missing"), {kDlNotFound}},
        {"500", bad.Url("/broken"), {kDlUnknownStatus}},
        {"refused", "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/file.bin", {CURLE_COULDNT_CONNECT}},
        {"short body", shortBody.Url("/file.bin"), {CURLE_PARTIAL_FILE}},
        {"reset mid-body", reset.Url("/file.bin"), {CURLE_RECV_ERROR, CURLE_PARTIAL_FILE}},
        {"three redirects", bad.Url("/r3"), {CURLE_TOO_MANY_REDIRECTS}},
        {"stall", stall.Url("/file.bin"), {CURLE_OPERATION_TIMEDOUT}, QuickStallOptions()},
    };
    // One engine serves all cases, so a fault that left a worker or its state damaged would also
    // show in the cases after it.
    HttpDownloadMgr engine;
    for (const auto& c : cases) {
        TempDir dir;
        // The good server is shared by the cases, so its counter keeps growing and only the
        // difference belongs to this case.
        const int before = good.CountRequests("/file.bin");
        // The blank entry between the two semicolons must be skipped: exactly two results are
        // expected, not three.
        const auto outcome = DownloadFromMirrors(engine, c.firstMirror + "; ;" + good.Url("/file.bin"),
                                                 (dir / "f.bin").wstring(), c.firstOptions);
        // An assertion, because the next line reads the first result.
        ASSERT_EQ(outcome.results.size(), 2u) << c.name;
        EXPECT_TRUE(c.firstCodes.count(outcome.results[0])) << c.name << " gave " << outcome.results[0];
        EXPECT_EQ(outcome.final, 0) << c.name;
        EXPECT_EQ(ReadFile(dir / "f.bin"), kBody) << c.name;
        EXPECT_EQ(good.CountRequests("/file.bin"), before + 1) << c.name;
    }
}

TEST(HttpDownloadMgr, ExhaustedMirrorListEndsWithTheLastFailure) {
    HttpTestServer bad;
    bad.AddStatus("/missing", 404, "gone");
    HttpDownloadMgr engine;
    TempDir dir;
    const auto outcome =
        DownloadFromMirrors(engine, bad.Url("/missing") + ";" + bad.Url("/missing") + ";", (dir / "f.bin").wstring());
    // The same address listed twice is tried twice, and the semicolon at the end adds no third
    // attempt.
    EXPECT_EQ(outcome.results, (std::vector<int>{kDlNotFound, kDlNotFound}));
    EXPECT_EQ(DownloadResultText(outcome.final), L"404 文件找不到");
}

TEST(HttpDownloadMgr, SynchronousDownloadReturnsTheResultAndRejectsNullArguments) {
    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    HttpDownloadMgr engine;
    TempDir dir;
    const std::wstring target = (dir / "f.bin").wstring();
    // An existing target does not stop the download; its content is replaced as a whole.
    WriteFile(dir / "f.bin", "old content that must go");

    EXPECT_EQ(engine.DownloadFile(server.Url("/file.bin").c_str(), target.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "f.bin"), kBody);
    EXPECT_EQ(engine.DownloadFile(nullptr, target.c_str()), kDlBadUrl);
    EXPECT_EQ(engine.DownloadFile(server.Url("/file.bin").c_str(), nullptr), kDlBadUrl);
    EXPECT_EQ(engine.DownloadFile("", target.c_str()), kDlBadUrl);
    // Of the four calls only the first reaches the server; the others are answered from their
    // arguments alone.
    EXPECT_EQ(server.CountRequests("/file.bin"), 1);
}

TEST(HttpDownloadMgr, CallbackDownloadReportsSizeProgressAndFinishInOrderOnTheManagerThread) {
    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    HttpDownloadMgr engine;
    TempDir dir;
    CallbackLog log;
    TaskTag tag{&log, 1};
    const std::wstring target = (dir / "f.bin").wstring();
    // A return of 0 only says that the task was accepted. Its result comes later, with the finish
    // event.
    ASSERT_EQ(engine.DownloadFileAsync(server.Url("/file.bin").c_str(), target.c_str(), RecordEvent,
                                       reinterpret_cast<intptr_t>(&tag)),
              0);
    ASSERT_TRUE(log.WaitFinished(1));

    // Progress may start before the headers are in; the size comes once, and the finish comes last.
    const auto& events = log.events[1];
    // Read without the lock, which holds only because the single task has finished and the finish
    // is its last event. At least three are needed: size, progress and finish.
    ASSERT_GE(events.size(), 3u);
    int sizeEvents = 0;
    int64_t last = 0;
    // Stops one short of the end, since the last event is the finish and is checked separately.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        if (events[i].kind == 1) {
            ++sizeEvents;
            EXPECT_EQ(events[i].code, kDlFileSize);
            EXPECT_EQ(events[i].value, static_cast<int64_t>(kBody.size()));
            continue;
        }
        EXPECT_EQ(events[i].kind, 5);
        EXPECT_EQ(events[i].code, kDlProgress);
        // Progress may repeat a value but never goes back.
        EXPECT_GE(events[i].value, last);
        last = events[i].value;
    }
    EXPECT_EQ(sizeEvents, 1);
    EXPECT_EQ(last, static_cast<int64_t>(kBody.size()));
    EXPECT_EQ(events.back().kind, 3);
    EXPECT_EQ(events.back().code, 0);
    for (const auto& event : events)
        EXPECT_NE(event.thread, std::this_thread::get_id());
    EXPECT_EQ(ReadFile(dir / "f.bin"), kBody);

    // A null argument is answered at once on the calling thread.
    CallbackLog nullLog;
    TaskTag nullTag{&nullLog, 2};
    // The error is given twice, as the return value and through one callback, so a caller that
    // handles both sees it two times.
    EXPECT_EQ(engine.DownloadFileAsync(nullptr, target.c_str(), RecordEvent, reinterpret_cast<intptr_t>(&nullTag)),
              kDlBadUrl);
    ASSERT_EQ(nullLog.events[2].size(), 1u);
    EXPECT_EQ(nullLog.events[2][0].code, kDlBadUrl);
    EXPECT_EQ(nullLog.events[2][0].thread, std::this_thread::get_id());
}

TEST(HttpDownloadMgr, ManyConcurrentDownloadsAreByteExactWithinTheWorkerLimit) {
    constexpr int kFiles = 40;
    HttpTestServer server;
    // Each file has its own start and length: file 2 is PatternBytes(15838, 20074). Two downloads
    // whose data or targets were swapped would fail the comparison.
    for (int i = 0; i < kFiles; ++i)
        server.AddSlowFile("/f" + std::to_string(i), PatternBytes(i * 7919, 20000 + i * 37), 30);
    HttpDownloadMgr engine;
    HttpClientOptions options;
    options.maxWorkers = 4;
    engine.SetOptions(options);
    TempDir dir;
    CallbackLog log;
    std::vector<TaskTag> tags;
    // Needed for correctness: the address of each tag goes to the engine, and a vector that grew
    // would move the tags and leave earlier tasks with dangling pointers.
    tags.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        tags.push_back({&log, i});
        const std::wstring target = (dir / ("f" + std::to_string(i))).wstring();
        engine.DownloadFileAsync(server.Url("/f" + std::to_string(i)).c_str(), target.c_str(), RecordEvent,
                                 reinterpret_cast<intptr_t>(&tags.back()));
    }
    ASSERT_TRUE(log.WaitFinished(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(log.events[i].back().code, 0) << i;
        EXPECT_EQ(ReadFile(dir / ("f" + std::to_string(i))), PatternBytes(i * 7919, 20000 + i * 37)) << i;
    }
    // With 40 tasks queued and 4 workers allowed, a fifth transfer at the same moment would show
    // here.
    EXPECT_LE(server.MaxConcurrentSlow(), 4);
    EXPECT_GT(server.MaxConcurrentSlow(), 1) << "transfers ran side by side";
}

TEST(HttpDownloadMgr, CancelAllLetsRunningTransfersFinishAndKeepsQueuedTasks) {
    constexpr int kFiles = 6;
    HttpTestServer server;
    server.AddSlowFile("/slow", kBody, 100);
    HttpDownloadMgr engine;
    HttpClientOptions options;
    // Two workers for six tasks, so at least four are still waiting if CancelAll comes before any
    // has finished.
    options.maxWorkers = 2;
    engine.SetOptions(options);
    TempDir dir;
    CallbackLog log;
    std::vector<TaskTag> tags;
    // The tags must not move, because the engine holds their addresses.
    tags.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        tags.push_back({&log, i});
        const std::wstring target = (dir / ("f" + std::to_string(i))).wstring();
        engine.DownloadFileAsync(server.Url("/slow").c_str(), target.c_str(), RecordEvent,
                                 reinterpret_cast<intptr_t>(&tags.back()));
    }
    // Despite its name, the call drops nothing here: all six tasks must still finish with 0 and a
    // complete file.
    engine.CancelAll();
    ASSERT_TRUE(log.WaitFinished(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(log.events[i].back().code, 0) << i;
        EXPECT_EQ(ReadFile(dir / ("f" + std::to_string(i))), kBody) << i;
    }
}

// Events fed straight into the engine, as a worker would queue them.
TEST(HttpDownloadMgr, ProgressMapsKeepTheFirstSizeAndClampProgressToIt) {
    HttpDownloadMgr engine;
    CallbackLog log;
    TaskTag tag{&log, 1};
    TaskTag markerTag{&log, 2};
    // Builds a client that only carries a task; no transfer is started on it. The events below
    // name it as their source, which is how the engine finds the callback and the task id.
    auto makeClient = [](TaskTag& owner, int taskId) {
        auto client = std::make_shared<HttpClient>();
        client->task.callback = RecordEvent;
        client->task.userValue = reinterpret_cast<intptr_t>(&owner);
        client->task.taskId = taskId;
        client->task.url = "http://127.0.0.1/x" + std::to_string(taskId);
        return client;
    };
    auto client = makeClient(tag, 4242);
    auto marker = makeClient(markerTag, 4243);
    auto feed = [&](const std::shared_ptr<HttpClient>& from, int type, int code, int64_t value) {
        DownloadEventData event;
        event.client = from;
        // The event type sits in the upper 16 bits and the code in the lower 16, so a success with
        // code 0 is just the type shifted up.
        event.typeCode = type << 16 | code;
        event.value = value;
        engine.QueueEvent(event);
    };
    // The manager thread starts with the first queued task; a task for a closed port starts it here.
    TempDir dir;
    const std::wstring target = (dir / "x").wstring();
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/x";
    EXPECT_EQ(engine.DownloadFile(refused.c_str(), target.c_str()), CURLE_COULDNT_CONNECT);

    feed(client, kEventInfo, kDlFileSize, 100);
    feed(client, kEventInfo, kDlFileSize, 500);
    feed(client, kEventInfo, kDlProgress, 60);
    feed(client, kEventInfo, kDlProgress, 150);
    feed(client, kEventSuccess, 0, 0);
    // The finish callback runs before the engine drops the task's maps entry; events are handled in order, so
    // once a later task's finish is heard the first task is wholly done.
    feed(marker, kEventSuccess, 0, 0);
    // Two finishes, one for each tag. The refused download above has no callback and does not
    // count.
    ASSERT_TRUE(log.WaitFinished(2));
    const auto& events = log.events[1];
    // Two sizes, two progress reports and the finish. The second size still reaches the callback,
    // although the maps ignore it, which puts the progress of 150 at index 3.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3].value, 150) << "the callback gets the raw progress";
    EXPECT_FALSE(engine.ProgressMaps().EntryOf(4242)) << "a finished task leaves the maps";

    // The same numbers on separate maps, where the stored values can be read: the size stays 100
    // when 500 follows, and 150 received bytes count as 100.
    DownloadProgressMaps maps;
    maps.SetFileSize(7, "u", 100);
    maps.SetFileSize(7, "u", 500);
    maps.SetReceived(7, 150);
    EXPECT_EQ(maps.EntryOf(7)->size, 100);
    EXPECT_EQ(maps.ReceivedForUrl("u"), 100);
    maps.Remove(7);
    // An address without an entry counts as 0 bytes received.
    EXPECT_EQ(maps.ReceivedForUrl("u"), 0);
}

} // namespace

namespace {

// The process-wide engine ends before libcurl's clean-up: its stop must end a transfer that would never end by
// itself, release a caller still waiting for a queued task, and leave a fresh engine for later use.
TEST(HttpDownloadMgr, StoppingTheProcessWideEngineEndsStalledTransfersAndReleasesWaiters) {
    RawHttpServer stall(RawHttpServer::Fault::Stall, kBody);
    // Starts from the current options so that only the worker limit changes.
    HttpClientOptions options = GetHttpDownloadMgr().GetOptions();
    options.maxWorkers = 1; // a second task stays queued behind the stalled one
    GetHttpDownloadMgr().SetOptions(options);
    TempDir dir;
    const std::string url = stall.Url("/file.bin");
    // Written by the caller's thread and read here; -1 marks that no result has arrived.
    std::atomic<int> running{-1};
    std::thread caller([&] {
        running = GetHttpDownloadMgr().DownloadFile(url.c_str(), (dir / "running").wstring().c_str());
    });
    // The stalled transfer must hold the only worker before the next task is added, or that task
    // could be the one that runs.
    EXPECT_TRUE(WaitUntil([&] { return stall.requestCount() >= 1; }));
    DownloadTaskRecord queued;
    queued.url = url;
    queued.targetPath = (dir / "queued").wstring();
    // This task has no callback, so the completion is the only way to learn that it ended.
    queued.completion = std::make_shared<WaitObjectEx>(new WaitObject, true);
    GetHttpDownloadMgr().AddTask(queued, false);

    StopHttpDownloadMgr();
    // Returns only once the blocked DownloadFile call has come back, so a stop that left the
    // stalled transfer running would hang the test here.
    caller.join();
    // The exact code is left open; it only must not look like a success.
    EXPECT_NE(running.load(), 0);
    // A wait of 0 does not block: the event must already be set when StopHttpDownloadMgr returns.
    EXPECT_EQ(WaitForSingleObject(queued.completion->waitObject->m_hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(queued.completion->waitObject->m_nResult, kDlInterrupted);

    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    // The engine is fetched again instead of through a kept reference, because the stop ended the
    // earlier one.
    EXPECT_EQ(GetHttpDownloadMgr().DownloadFile(server.Url("/file.bin").c_str(), (dir / "after").wstring().c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "after"), kBody);
}

} // namespace
