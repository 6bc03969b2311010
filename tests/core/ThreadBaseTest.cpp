/*
 * Checks how ThreadBase starts, stops and waits for a worker thread. A start passes an event
 * handle that Run signals first, and the owner waits for that signal, with or without a bound.
 * Stop sets a flag, signals the worker's event and reports whether the thread ended in time.
 * WaitStop waits for the same event while it serves the calling thread's messages. The workers
 * here differ in what Run does and in who stops them.
 */
#include "core/system/ThreadBase.h"

#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Thread.h"
#include "platform/msg/Window.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

// A worker whose body is given by the test; it follows the start protocol and stops its thread before its
// own members go away.
class Worker : public ThreadBase {
public:
    explicit Worker(std::function<void(Worker&)> body) : m_body(std::move(body)) {}
    // The thread calls m_body, which is destroyed before the base destructor runs, so leaving the
    // stop to the base would be too late.
    ~Worker() override { Stop(INFINITE); }

    bool Start() { return StartThread(m_hStarted); }

    using ThreadBase::m_bStop;
    using ThreadBase::m_dwThreadId;
    using ThreadBase::m_hEvent;
    using ThreadBase::m_hThread;

protected:
    void Run() override {
        // The owner is waiting for this signal, so it comes before the body, which may block for
        // as long as it likes.
        SetEvent(m_hStarted);
        m_body(*this);
    }

private:
    HANDLE m_hStarted = nullptr;
    std::function<void(Worker&)> m_body;
};

// Records every call of its procedure with the thread it ran on.
class RecordingWindow : public platform::WindowObject {
public:
    struct Call {
        UINT message;
        WPARAM wParam;
        DWORD threadId;
    };

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
        // Calls are recorded without a lock, because window procedures run on the thread that owns
        // the window.
        calls.push_back({message, wParam, GetCurrentThreadId()});
        // The reply depends on wParam, so a sender can tell from its results that each message was
        // handled.
        return static_cast<LRESULT>(wParam * 10);
    }

    std::vector<Call> calls;
};

void DrainQueue() {
    // Removes what earlier tests left in this thread's queue, since a leftover message would upset
    // the counts.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(ThreadBase, ThreadMessagePostedRightAfterStartReachesRun) {
    // Declared before the worker and so destroyed after it: the thread has ended by the time the
    // event goes away.
    WaitObject received;
    Worker worker([&](Worker& self) {
        while (!self.m_bStop) {
            MSG msg;
            // The queue is read until it is empty before the thread waits. Both the stop event and
            // new messages end the wait, and the loop then looks at the flag again.
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(1, &self.m_hEvent, FALSE, INFINITE, QS_ALLINPUT);
                continue;
            }
            if (msg.message == WM_USER + 1) {
                // The value is stored before the event is set, so the waiting test reads the one
                // for this round.
                received.m_nResult = static_cast<int>(msg.wParam);
                SetEvent(received.m_hEvent);
            }
        }
    });
    // Started again and again: the queue must exist every time the start returns.
    for (int round = 1; round <= 20; ++round) {
        ASSERT_TRUE(worker.Start());
        ASSERT_NE(worker.m_dwThreadId.load(), 0u);
        ASSERT_TRUE(PostThreadMessageW(worker.m_dwThreadId, WM_USER + 1, round, 0));
        ASSERT_EQ(WaitForSingleObject(received.m_hEvent, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(received.m_nResult, round);
        // Stop clears the handle and the thread id, and the next start must also reset the stop
        // flag, or Run would leave its loop before it read the message.
        ASSERT_TRUE(worker.Stop(INFINITE));
        EXPECT_EQ(worker.m_hThread.load(), nullptr);
        EXPECT_EQ(worker.m_dwThreadId.load(), 0u);
    }
}

TEST(ThreadBase, StopReportsWhetherTheThreadEndedInTime) {
    Worker idle([](Worker&) {});
    EXPECT_TRUE(idle.Stop(0)) << "no thread was ever started";

    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // This body ignores the stop flag and event, so only the test decides when the thread ends.
    Worker deaf([&](Worker&) { WaitForSingleObject(release, INFINITE); });
    ASSERT_TRUE(deaf.Start());
    // A stop that runs out of time returns false but leaves the request standing and the handle in
    // place, so a later call can finish the job.
    EXPECT_FALSE(deaf.Stop(0));
    EXPECT_EQ(deaf.m_bStop.load(), 1);
    EXPECT_NE(deaf.m_hThread.load(), nullptr);

    SetEvent(release);
    EXPECT_TRUE(deaf.Stop(INFINITE));
    EXPECT_EQ(deaf.m_hThread.load(), nullptr);
    EXPECT_EQ(deaf.m_dwThreadId.load(), 0u);
    EXPECT_TRUE(deaf.Stop(0)) << "a thread that has ended needs no second stop";
    CloseHandle(release);
}

TEST(ThreadBase, WaitStopWithoutLimitRunsSentMessagesUntilTheEvent) {
    DrainQueue();
    RecordingWindow window;
    const HWND hwnd = window.CreateHandle();
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<LRESULT> sum{0};
    Worker worker([&](Worker& self) {
        // SendMessageW blocks until the window's thread has handled the message. The owner must
        // therefore serve messages while it waits, or both threads would wait for each other. The
        // replies are 10, 20, 30, 40 and 50, in total 150.
        for (WPARAM i = 1; i <= 5; ++i)
            sum += SendMessageW(hwnd, WM_USER + 2, i, 0);
        // The worker signals its own event here, so WaitStop returns while the thread is still
        // alive, held by release.
        SetEvent(self.m_hEvent);
        WaitForSingleObject(release, INFINITE);
    });
    ASSERT_TRUE(worker.Start());

    EXPECT_TRUE(worker.WaitStop(-1));
    EXPECT_EQ(sum.load(), 150);
    ASSERT_EQ(window.calls.size(), 5u);
    for (const auto& call : window.calls)
        EXPECT_EQ(call.threadId, GetCurrentThreadId()) << "window procedures run on the window's own thread";
    SetEvent(release);
    EXPECT_TRUE(worker.Stop(INFINITE));
    CloseHandle(release);
}

TEST(ThreadBase, WaitStopWithZeroDispatchesOnce) {
    struct Case {
        const char* name;
        bool eventSignalled;
    };
    for (const Case& c : {Case{"event not signalled", false}, Case{"event already signalled", true}}) {
        SCOPED_TRACE(c.name);
        DrainQueue();
        RecordingWindow window;
        Worker idle([](Worker&) {});
        // The window belongs to this thread, so the message waits in this thread's queue until
        // WaitStop dispatches it.
        ASSERT_TRUE(PostMessageW(window.CreateHandle(), WM_USER + 3, 7, 0));
        if (c.eventSignalled)
            SetEvent(idle.m_hEvent);
        // A wait of zero handles the pending message in both cases; the return value tells only
        // whether the event was signalled.
        EXPECT_EQ(idle.WaitStop(0), c.eventSignalled);
        ASSERT_EQ(window.calls.size(), 1u);
        EXPECT_EQ(window.calls[0].message, WM_USER + 3);
    }
}

TEST(ThreadBase, AnOwnerStartsTheWorkerFromOutsideAndSeesWhileItRuns) {
    // The shape of the check dialog's worker: a started event of its own that the owner hands to the start.
    class CheckWorker : public ThreadBase {
    public:
        ~CheckWorker() override { Stop(INFINITE); }
        // Handed over by reference: StartThread provides the event before Run uses it and sets the
        // handle back to null afterwards.
        HANDLE m_hStartEvent = nullptr;
        HANDLE m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<int> m_runs{0};

    protected:
        void Run() override {
            SetEvent(m_hStartEvent);
            ++m_runs;
            WaitForSingleObject(m_release, INFINITE);
        }
    };
    CheckWorker worker;
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_TRUE(worker.StartThread(worker.m_hStartEvent));
    EXPECT_EQ(worker.m_hStartEvent, nullptr) << "closed and cleared once Run has signalled it";
    EXPECT_TRUE(worker.IsRunning());
    // Succeeds without creating a second thread, which the run count of 1 confirms at the end.
    EXPECT_TRUE(worker.StartThread(worker.m_hStartEvent)) << "a running worker is not started twice";
    EXPECT_EQ(worker.m_hStartEvent, nullptr);
    SetEvent(worker.m_release);
    // The thread needs a moment to end after the release, so its state is polled rather than read
    // once.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !worker.IsRunning(); }));
    EXPECT_EQ(worker.m_runs.load(), 1);
    CloseHandle(worker.m_release);
}

TEST(ThreadBase, ABoundedStartReturnsWhenTheWorkerIsLateAndItsLateSignalFindsTheEventGone) {
    // A worker held up before it signals its start: the owner stops waiting after the bound, and the signal
    // that comes later must not touch the event the owner has closed meanwhile.
    class LateWorker : public ThreadBase {
    public:
        ~LateWorker() override { Stop(INFINITE); }
        HANDLE m_hStartEvent = nullptr;
        HANDLE m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<bool> m_signalled{false};

    protected:
        void Run() override {
            WaitForSingleObject(m_release, INFINITE);
            // A plain SetEvent on the member could hit a closed handle, since the owner may have
            // given up by now; this call copes with an event that is gone.
            SignalStarted(m_hStartEvent);
            m_signalled = true;
        }
    };
    LateWorker worker;
    // The worker is held by m_release, so the 50 milliseconds always run out. The start still
    // counts as successful, because the thread exists and goes on running.
    ASSERT_TRUE(worker.StartThread(worker.m_hStartEvent, 50));
    EXPECT_EQ(worker.m_hStartEvent, nullptr) << "closed and cleared after the bound";
    EXPECT_TRUE(worker.IsRunning());
    SetEvent(worker.m_release);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !worker.IsRunning(); }));
    EXPECT_TRUE(worker.m_signalled.load());
    CloseHandle(worker.m_release);
}

// The base destructor alone must stop a worker whose Run watches the stop flag.
std::atomic<bool> g_plainRunEnded{false};

// Has no destructor of its own, unlike the workers above, and its Run uses no member that needs
// destroying.
class PlainWorker : public ThreadBase {
public:
    bool Start() { return StartThread(m_hStarted); }

protected:
    void Run() override {
        SetEvent(m_hStarted);
        while (!m_bStop)
            WaitStop(-1);
        g_plainRunEnded = true;
    }

private:
    HANDLE m_hStarted = nullptr;
};

TEST(ThreadBase, DestructionStopsTheThreadWithoutHang) {
    g_plainRunEnded = false;
    auto worker = std::make_unique<PlainWorker>();
    ASSERT_TRUE(worker->Start());
    // Destruction must wait for Run to finish, so the flag can be checked right away. It is a
    // global because the worker no longer exists by then.
    worker.reset();
    EXPECT_TRUE(g_plainRunEnded.load());
}

} // namespace
