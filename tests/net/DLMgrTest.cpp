#include "net/DLMgr.h"

#include "NetTestUtil.h"

#include "net/HttpClient.h"
#include "net/HttpDownloadMgr.h"
#include "platform/msg/Clock.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Thread.h"
#include "platform/os/DebugOutput.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include "core/text/TextConv.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace testsupport;
using std::chrono::seconds;

// What one owner's callbacks saw, in order, and whether two of them ever ran at the same time.
struct OwnerLog {
    struct Event {
        std::wstring file;
        int kind;
        int64_t value;
        DWORD thread;
        std::string url;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> events;
    int finished = 0;
    std::atomic<bool> inCallback{false};
    std::atomic<int> overlaps{0};

    TaskInfoD Task(const std::string& url, const std::wstring& folder, const std::wstring& file) {
        TaskInfoD task;
        task.url = url;
        task.folder = folder;
        task.fileName = file;
        for (int kind : {1, 3, 5}) {
            task.onNotify[kind] = [this](NotifyD& notification, TaskInfoD& current) {
                if (inCallback.exchange(true))
                    ++overlaps;
                // Held a moment, so that a second callback running alongside would be seen.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                inCallback = false;
                std::lock_guard guard(lock);
                events.push_back(
                    {current.fileName, notification.kind, notification.value, GetCurrentThreadId(), current.url});
                finished += notification.kind == 3 ? 1 : 0;
                changed.notify_all();
            };
        }
        return task;
    }
    bool WaitFinished(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, seconds(30), [&] { return finished >= count; });
    }
    bool WaitForKind(int kind) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, seconds(30), [&] {
            for (const auto& event : events)
                if (event.kind == kind)
                    return true;
            return false;
        });
    }
    std::vector<Event> Finishes() {
        std::lock_guard guard(lock);
        std::vector<Event> found;
        for (const auto& event : events)
            if (event.kind == 3)
                found.push_back(event);
        return found;
    }
};

// Lets a stalled transfer run on instead of ending with the low-speed time-out, while the object lives.
class PatientTransfers {
public:
    PatientTransfers() : m_saved(GetHttpDownloadMgr().GetOptions()) {
        HttpClientOptions patient = m_saved;
        patient.lowSpeedTimeSec = 600;
        GetHttpDownloadMgr().SetOptions(patient);
    }
    ~PatientTransfers() { GetHttpDownloadMgr().SetOptions(m_saved); }

private:
    HttpClientOptions m_saved;
};

class DLMgrTest : public ::testing::Test {
protected:
    DLMgrTest() { folder = dir.wide() + L"/"; }

    std::string Target(const std::wstring& file) const { return ReadFile(dir.path() / WideToUtf8(file)); }

    TempDir dir;
    std::wstring folder;
    HttpTestServer server;
};

TEST_F(DLMgrTest, TwoOwnersGetOnlyTheirOwnEventsInOrder) {
    const int sizes[] = {300000, 5, 120000};
    for (int i = 0; i < 3; ++i)
        server.AddGeneratedFile("/f" + std::to_string(i), sizes[i]);

    DLMgr first("OrvanceDLMgr"), second("UpdateMgrDLMgr");
    first.Start();
    second.Start();
    OwnerLog logs[2];
    DLMgr* hosts[2] = {&first, &second};
    for (int i = 0; i < 3; ++i) {
        for (int owner = 0; owner < 2; ++owner) {
            const std::wstring file = (owner == 0 ? L"a" : L"b") + std::to_wstring(i);
            hosts[owner]->QueueTask(logs[owner].Task(server.Url("/f" + std::to_string(i)), folder, file));
        }
    }
    ASSERT_TRUE(logs[0].WaitFinished(3));
    ASSERT_TRUE(logs[1].WaitFinished(3));

    for (int owner = 0; owner < 2; ++owner) {
        const std::wstring prefix = owner == 0 ? L"a" : L"b";
        std::lock_guard guard(logs[owner].lock);
        const auto& events = logs[owner].events;
        // Tasks run one after another: every event of task i comes before any of task i + 1, and each ends
        // with exactly one finish.
        size_t at = 0;
        for (int i = 0; i < 3; ++i) {
            const std::wstring file = prefix + std::to_wstring(i);
            int sizeEvents = 0, lastProgress = 0;
            for (; at < events.size() && events[at].kind != 3; ++at) {
                const auto& event = events[at];
                EXPECT_EQ(event.file, file);
                if (event.kind == 1) {
                    ++sizeEvents;
                    EXPECT_EQ(event.value, sizes[i]);
                } else {
                    EXPECT_GE(event.value, lastProgress);
                    lastProgress = event.value;
                }
            }
            ASSERT_LT(at, events.size());
            EXPECT_EQ(events[at].file, file);
            EXPECT_EQ(events[at].value, 0);
            EXPECT_EQ(sizeEvents, 1) << WideToUtf8(file);
            EXPECT_EQ(Target(file), PatternBytes(0, sizes[i])) << WideToUtf8(file);
            ++at;
        }
        EXPECT_EQ(at, events.size());
        EXPECT_EQ(logs[owner].overlaps, 0);
    }
    EXPECT_EQ(first.m_lastResult, 0);
}

TEST_F(DLMgrTest, StoppingOneOwnerLeavesTheOtherOwnersTransfer) {
    RawHttpServer stalled(RawHttpServer::Fault::Stall, PatternBytes(0, 50000));
    server.AddSlowFile("/slow", PatternBytes(0, 70000), 300);
    // The stall must outlast the test: only the stop may end it.
    PatientTransfers patient;

    DLMgr stopped("InstallDLMgr"), running("UpdateMgrDLMgr");
    stopped.Start();
    running.Start();
    OwnerLog stoppedLog, runningLog;
    stopped.QueueTask(stoppedLog.Task(stalled.Url("/big"), folder, L"stalled"));
    stopped.QueueTask(stoppedLog.Task(server.Url("/slow"), folder, L"never"));
    DownloadProgressMaps& progress = GetHttpDownloadMgr().ProgressMaps();
    // The stalled transfer has its first bytes, and the other owner's transfer is under way too.
    ASSERT_TRUE(WaitUntil([&] { return progress.ReceivedForUrl(stalled.Url("/big")) > 0; }));
    running.QueueTask(runningLog.Task(server.Url("/slow"), folder, L"slow"));
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests("/slow") == 1; }));

    stopped.StopThread();
    EXPECT_EQ(stopped.GetThreadId(), 0u);
    ASSERT_TRUE(runningLog.WaitFinished(1));
    EXPECT_EQ(runningLog.Finishes()[0].value, 0);
    EXPECT_EQ(Target(L"slow"), PatternBytes(0, 70000));
    // The stopped owner heard nothing more: no finish of its cancelled transfer, nothing of its queued task.
    EXPECT_TRUE(stoppedLog.Finishes().empty());
    EXPECT_EQ(server.CountRequests("/slow"), 1);
    // Its transfer really ended in the engine instead of holding a worker until the server gives up.
    EXPECT_TRUE(WaitUntil([&] { return progress.ReceivedForUrl(stalled.Url("/big")) == 0; }));

    // Started again, the stopped owner runs a new task; the late end of its cancelled transfer is not taken
    // for the new task's result.
    stopped.Start();
    stopped.QueueTask(stoppedLog.Task(server.Url("/slow"), folder, L"again"));
    ASSERT_TRUE(stoppedLog.WaitFinished(1));
    auto finishes = stoppedLog.Finishes();
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].file, L"again");
    EXPECT_EQ(finishes[0].value, 0);
}

// While the thread runs, letting go of the attached objects ends the running transfer as an interruption the
// owner hears about, and the queued tasks never start.
TEST_F(DLMgrTest, DeletingAttachedObjectsWhileRunningInterruptsTheTransfer) {
    RawHttpServer stalled(RawHttpServer::Fault::Stall, PatternBytes(0, 50000));
    PatientTransfers patient;
    server.AddFile("/f", "x");
    DLMgr host("InstallDLMgr");
    host.Start();
    OwnerLog log;
    host.QueueTask(log.Task(stalled.Url("/big"), folder, L"stalled"));
    host.QueueTask(log.Task(server.Url("/f"), folder, L"queued"));
    DownloadProgressMaps& progress = GetHttpDownloadMgr().ProgressMaps();
    ASSERT_TRUE(WaitUntil([&] { return progress.ReceivedForUrl(stalled.Url("/big")) > 0; }));

    host.DeleteAttachedObjects();
    ASSERT_TRUE(log.WaitFinished(1));
    EXPECT_EQ(host.m_lastResult, kDlInterrupted);
    host.StopThread();
    const auto finishes = log.Finishes();
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].file, L"stalled");
    EXPECT_EQ(finishes[0].value, kDlInterrupted);
    EXPECT_EQ(server.CountRequests("/f"), 0);
}

TEST_F(DLMgrTest, RedirectPagesAreFollowedAndBounded) {
    server.AddFile("/final", "the real file");
    server.AddFile("/page2", RedirectPage(server.Url("/final")));
    server.AddFile("/page1", RedirectPage(server.Url("/page2")));
    server.AddFile("/loop", RedirectPage(server.Url("/loop")));

    DLMgr host("DLSvrList");
    host.Start();
    OwnerLog log;
    host.QueueTask(log.Task(server.Url("/page1"), folder, L"followed"));
    ASSERT_TRUE(log.WaitFinished(1));
    host.QueueTask(log.Task(server.Url("/loop"), folder, L"loop"));
    ASSERT_TRUE(log.WaitFinished(2));

    auto finishes = log.Finishes();
    ASSERT_EQ(finishes.size(), 2u);
    // The owner sees one finish, with the file the pages led to, and never one for a page.
    EXPECT_EQ(finishes[0].value, 0);
    EXPECT_EQ(Target(L"followed"), "the real file");
    // A page naming itself ends after a bounded number of hops with "too many redirects".
    EXPECT_EQ(finishes[1].value, 263);
    EXPECT_EQ(server.CountRequests("/loop"), HttpClient::kMaxRedirectPages + 1);
    EXPECT_EQ(host.m_lastResult, 263);
}

TEST_F(DLMgrTest, DownloadUrlToFileFollowsPagesAndRefusesEmptyUrls) {
    server.AddFile("/final", "synchronous");
    server.AddFile("/page", RedirectPage(server.Url("/final")));
    server.AddFile("/loop", RedirectPage(server.Url("/loop")));
    server.AddStatus("/gone", 404, "missing");
    struct Case {
        std::string url;
        int result;
        std::string content;
    };
    const Case cases[] = {
        {" \t" + server.Url("/page") + "\r\n", 0, "synchronous"},
        {server.Url("/loop"), 263, ""},
        {server.Url("/gone"), 261, ""},
        {" \r\n\t ", 257, ""},
    };
    for (const auto& c : cases) {
        const std::wstring target = folder + L"sync.bin";
        EXPECT_EQ(DownloadUrlToFile(c.url, target), c.result) << c.url;
        if (c.result == 0) {
            EXPECT_EQ(Target(L"sync.bin"), c.content);
        }
    }
    EXPECT_EQ(server.CountRequests("/loop"), HttpClient::kMaxRedirectPages + 1);
    // The blank address went nowhere.
    size_t requests = server.Requests().size();
    EXPECT_EQ(DownloadUrlToFile("   ", folder + L"x"), 257);
    EXPECT_EQ(server.Requests().size(), requests);
}

// Both followers of redirect pages (the queue and the synchronous download): a page may name its next address
// relative to its own, and a chain that fails leaves the good copy of the target and nothing beside it.
TEST_F(DLMgrTest, RedirectChainsResolveRelativeAddressesAndFailWithoutTouchingTheTarget) {
    server.AddFile("/final", "the real file");
    server.AddFile("/rooted", RedirectPage("/final"));
    server.AddFile("/dir/dotted", RedirectPage("../final"));
    server.AddFile("/to-missing", RedirectPage("/missing"));
    server.AddFile("/loop", RedirectPage("/loop"));
    const struct {
        std::string path;
        int result;
        std::string after;
    } cases[] = {
        {"/rooted", 0, "the real file"},
        {"/dir/dotted", 0, "the real file"},
        {"/to-missing", kDlNotFound, "good copy"},
        {"/loop", kDlTooManyRedirects, "good copy"},
    };
    DLMgr host("DLSvrList");
    host.Start();
    for (const bool queued : {true, false}) {
        for (const auto& c : cases) {
            const std::string name = c.path + (queued ? " queued" : " synchronous");
            TempDir caseDir;
            WriteFile(caseDir / "target.bin", "good copy");
            int result = -1;
            if (queued) {
                OwnerLog log;
                host.QueueTask(log.Task(server.Url(c.path), caseDir.wide() + L"/", L"target.bin"));
                ASSERT_TRUE(log.WaitFinished(1)) << name;
                result = static_cast<int>(log.Finishes()[0].value);
            } else {
                result = DownloadUrlToFile(server.Url(c.path), caseDir.wide() + L"/target.bin");
            }
            EXPECT_EQ(result, c.result) << name;
            EXPECT_EQ(ReadFile(caseDir / "target.bin"), c.after) << name;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(caseDir.path()), {}), 1) << name;
        }
    }
}

TEST_F(DLMgrTest, FailureReachesTheFinishCallbackAndTheLog) {
    server.AddStatus("/gone", 404, "missing");
    std::vector<std::wstring> lines;
    std::mutex linesLock;
    auto previous = platform::SetDebugSink([&](const std::wstring& line) {
        std::lock_guard guard(linesLock);
        lines.push_back(line);
    });

    DLMgr host("OrvanceDLMgr");
    host.Start();
    OwnerLog log;
    // Without a finish callback a failure is neither logged nor kept as the last result.
    TaskInfoD silent = log.Task(server.Url("/gone"), folder, L"silent.xml");
    silent.onNotify[3] = nullptr;
    host.QueueTask(silent);
    host.QueueTask(log.Task(server.Url("/gone"), folder, L"gone.xml"));
    ASSERT_TRUE(log.WaitFinished(1));
    platform::SetDebugSink(previous);

    EXPECT_EQ(log.Finishes()[0].file, L"gone.xml");
    EXPECT_EQ(log.Finishes()[0].value, 261);
    EXPECT_EQ(host.GetLastResultText(), L"404 文件找不到");
    int logged = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(L"silent.xml"), std::wstring::npos);
        logged += line.find(L"gone.xml 下载错误信息: 404 文件找不到") != std::wstring::npos ? 1 : 0;
    }
    EXPECT_EQ(logged, 1);

    host.m_lastResult = 28;
    EXPECT_EQ(host.GetLastResultText(), DownloadResultText(28));
    EXPECT_NE(host.GetLastResultText().find(L"code=28 desc="), std::wstring::npos);
}

TEST_F(DLMgrTest, TimerCallbackRunsOnTheQueueThreadWhileTheTransferRuns) {
    auto clock = std::make_shared<platform::ManualClock>(1000);
    auto previousClock = platform::SetClock(clock);
    RawHttpServer stalled(RawHttpServer::Fault::Stall, PatternBytes(0, 50000));

    DLMgr host("UpdateMgrDLMgr");
    host.Start();
    OwnerLog log;
    struct Tick {
        DWORD thread;
        bool sizeKnown;
        int64_t fileSize;
    };
    std::mutex ticksLock;
    std::condition_variable ticked;
    std::vector<Tick> ticks;
    TaskInfoD task = log.Task(stalled.Url("/big"), folder, L"stalled");
    task.onTimer = [&](DownloadAgent& agent, TaskInfoD&) {
        std::lock_guard guard(ticksLock);
        ticks.push_back({GetCurrentThreadId(), agent.sizeKnown, agent.fileSize});
        ticked.notify_all();
    };
    host.QueueTask(task);
    ASSERT_TRUE(log.WaitForKind(1));

    auto waitTicks = [&](size_t count) {
        std::unique_lock guard(ticksLock);
        return ticked.wait_for(guard, seconds(30), [&] { return ticks.size() >= count; });
    };
    // The queue's thread sets its timer once it hears of the start, which may come after the first advance.
    ASSERT_TRUE(WaitUntil([&] {
        clock->Advance(100);
        std::lock_guard guard(ticksLock);
        return !ticks.empty();
    }));
    // An owner may also ask for the timer callback at once.
    PostThreadMessage(host.GetThreadId(), WM_TIMER, 0, 0);
    ASSERT_TRUE(waitTicks(2));
    host.StopThread();
    platform::SetClock(previousClock);

    for (const auto& tick : ticks) {
        EXPECT_NE(tick.thread, GetCurrentThreadId());
        EXPECT_TRUE(tick.sizeKnown);
        EXPECT_EQ(tick.fileSize, 50000);
    }
}

TEST(DownloadAgentEvents, EngineEventsBecomeNotifications) {
    struct Case {
        int kind, code;
        int64_t value;
        bool notified;
        int notifiedKind;
        int64_t notifiedValue;
    };
    // Progress may come before the size; only the first size event of a transfer counts.
    const Case cases[] = {
        {5, 282, 100, true, 5, 100}, {1, 281, 5000, true, 1, 5000}, {1, 281, 7000, false, 0, 0},
        {2, 279, 0, false, 0, 0},    {5, 282, 4000, true, 5, 4000}, {3, 28, 0, true, 3, 28},
        {5, 282, 3'000'000'000, true, 5, 3'000'000'000}, // beyond 32 bits
    };
    std::vector<NotifyD> seen;
    DownloadAgent agent;
    agent.user = &seen;
    agent.notify = [](NotifyD* notification, void* user) {
        static_cast<std::vector<NotifyD>*>(user)->push_back(*notification);
    };
    for (const auto& c : cases) {
        seen.clear();
        agent.OnEngineEvent(c.kind, c.code, c.value, nullptr);
        ASSERT_EQ(seen.size(), c.notified ? 1u : 0u) << c.kind << " " << c.value;
        if (c.notified) {
            EXPECT_EQ(seen[0].kind, c.notifiedKind);
            EXPECT_EQ(seen[0].value, c.notifiedValue);
            EXPECT_EQ(seen[0].agent, &agent);
        }
    }
    EXPECT_TRUE(agent.sizeKnown);
    EXPECT_EQ(agent.fileSize, 5000);
}

// A size beyond 32 bits travels unchanged from the response header to the owner's callback and the agent.
TEST_F(DLMgrTest, SizeBeyondTwoGiBReachesTheOwner) {
    constexpr int64_t kHuge = 5'000'000'000;
    RawHttpServer shortBody(RawHttpServer::Fault::ShortBody, "0123456789", kHuge);
    OwnerLog log;
    DLMgr host("UpdateMgrDLMgr");
    std::atomic<int64_t> agentSize{0};
    TaskInfoD task = log.Task(shortBody.Url("/huge"), folder, L"huge");
    task.maxBytes = kHuge; // the file's listed size: above the download ceiling
    auto record = task.onNotify[kNotifySize];
    task.onNotify[kNotifySize] = [&, record](NotifyD& notification, TaskInfoD& current) {
        agentSize = notification.agent->fileSize.load();
        record(notification, current);
    };
    host.Start();
    host.QueueTask(task);
    ASSERT_TRUE(log.WaitFinished(1));
    host.StopThread();

    std::lock_guard guard(log.lock);
    const auto size = std::find_if(log.events.begin(), log.events.end(),
                                   [](const OwnerLog::Event& event) { return event.kind == kNotifySize; });
    ASSERT_NE(size, log.events.end());
    EXPECT_EQ(size->value, kHuge);
    EXPECT_EQ(agentSize, kHuge);
    EXPECT_EQ(log.events.back().value, CURLE_PARTIAL_FILE);
}

TEST_F(DLMgrTest, HostDestroyedMidTransferHearsNothingMore) {
    RawHttpServer stalled(RawHttpServer::Fault::Stall, PatternBytes(0, 50000));
    PatientTransfers patient;
    OwnerLog log;
    auto host = std::make_unique<DLMgr>("InstallDLMgr");
    host->Start();
    host->QueueTask(log.Task(stalled.Url("/big"), folder, L"stalled"));
    DownloadProgressMaps& progress = GetHttpDownloadMgr().ProgressMaps();
    ASSERT_TRUE(WaitUntil([&] { return progress.ReceivedForUrl(stalled.Url("/big")) > 0; }));
    host.reset();
    // The engine ends the cancelled transfer after the host is gone; its end reaches no one.
    EXPECT_TRUE(WaitUntil([&] { return progress.ReceivedForUrl(stalled.Url("/big")) == 0; }));
    EXPECT_TRUE(log.Finishes().empty());
}

TEST(DLMgrLifecycle, TasksQueuedWhileStoppedAreDropped) {
    HttpTestServer server;
    server.AddFile("/f", "x");
    TempDir dir;
    OwnerLog log;
    DLMgr host("OrvanceDLMgr");
    host.QueueTask(log.Task(server.Url("/f"), dir.wide() + L"/", L"early"));
    host.Start();
    host.Start(); // running already: nothing happens
    host.QueueTask(log.Task(server.Url("/f"), dir.wide() + L"/", L"late"));
    ASSERT_TRUE(log.WaitFinished(1));
    host.StopThread();
    host.StopThread();
    host.QueueTask(log.Task(server.Url("/f"), dir.wide() + L"/", L"stopped"));

    // An owner may also stop the thread with the stop message and wait for its handle, then start it again.
    host.Start();
    HANDLE thread = host.GetThreadHandle();
    PostThreadMessage(host.GetThreadId(), DLMgr::kMsgStop, 0, 0);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    host.Start();
    host.QueueTask(log.Task(server.Url("/f"), dir.wide() + L"/", L"restarted"));
    ASSERT_TRUE(log.WaitFinished(2));

    auto finishes = log.Finishes();
    ASSERT_EQ(finishes.size(), 2u);
    EXPECT_EQ(finishes[0].file, L"late");
    EXPECT_EQ(finishes[1].file, L"restarted");
    EXPECT_EQ(server.CountRequests("/f"), 2);
}

} // namespace
