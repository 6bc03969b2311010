/*
 * Checks the event and wait functions of the message layer: what a wait consumes, what wakes it,
 * and how waits mix with the thread's message queue. Plain event tests mostly poll with a timeout
 * of 0, so that each result shows the state at that moment. The MsgWaitTest cases run on a manual
 * clock and let a second thread cause the wake-up, while the thread under test waits on its own
 * queue. A result of WAIT_OBJECT_0 plus the number of handles means that input, not a handle,
 * ended the wait.
 */
#include "ManualClockTest.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

TEST(Event, ResetModesDecideWhatAWaitLeavesBehind) {
    struct Case {
        const char* name;
        BOOL manualReset;
        BOOL initialState;
        bool set;
        bool reset;
        DWORD first;
        DWORD second;
    };
    // In each row, set and reset are applied in that order before two polls. The second poll tells
    // the modes apart: after one SetEvent an auto-reset event gives WAIT_OBJECT_0 then
    // WAIT_TIMEOUT, a manual-reset one gives WAIT_OBJECT_0 twice.
    const Case cases[] = {
        {"auto-reset releases one wait", FALSE, FALSE, true, false, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual-reset stays signalled", TRUE, FALSE, true, false, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {"initially signalled", FALSE, TRUE, false, false, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"reset before the wait", TRUE, TRUE, false, true, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"never set", TRUE, FALSE, false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE event = CreateEventW(nullptr, c.manualReset, c.initialState, nullptr);
        ASSERT_NE(event, nullptr);
        if (c.set)
            SetEvent(event);
        if (c.reset)
            ResetEvent(event);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.first);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.second);
        EXPECT_TRUE(CloseHandle(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED) << "a closed handle cannot be waited on";
        EXPECT_FALSE(SetEvent(event));
        EXPECT_FALSE(CloseHandle(event));
    }
}

TEST(Event, WaitForMultipleObjectsAnyOrAll) {
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    SetEvent(events[1]);
    // The result names the index of the signalled handle, here 1, since events[0] was not set.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT) << "the auto-reset event was consumed";

    SetEvent(events[0]);
    // Only events[0] is signalled, so a wait for all cannot succeed; the next line shows that its
    // signal was left alone.
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "a failed wait for all consumes nothing";
    // The check above consumed the signal, so it has to be set again.
    SetEvent(events[0]);
    std::thread setter([&] { SetEvent(events[1]); });
    // It does not matter whether the setter runs before or during this wait: an event set early
    // stays signalled until a wait takes it.
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT) << "both were consumed together";
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, INFINITE), WAIT_FAILED) << "an empty wait never ends";
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST(Event, WaitGoesOnWhenItsHandleIsClosedMeanwhile) {
    // Manual reset, so that the waiter's successful wait leaves the object signalled for the last
    // check.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // ShareHandle gives a second, different handle to the same object. Each of the two is closed
    // on its own, and the object lives on while one remains.
    HANDLE own = platform::ShareHandle(event);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, event);
    std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(own, INFINITE), WAIT_OBJECT_0); });
    SetEvent(event);
    CloseHandle(event);
    waiter.join();
    EXPECT_EQ(WaitForSingleObject(own, 0), WAIT_OBJECT_0) << "the shared handle still reaches the object";
    CloseHandle(own);
}

using MsgWaitTest = ManualClockTest;

TEST_F(MsgWaitTest, WakesOnTheEventOnNewInputOrTimesOut) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const DWORD self = GetCurrentThreadId();
    // The timer runs on the manual clock, so it cannot disturb the other cases: it falls due only
    // when one of them advances the clock by 100.
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
    struct Case {
        const char* name;
        std::function<void()> fromAnotherThread;
        // This timeout passes in real time: the last case ends after 30 ms although nobody
        // advances the clock.
        DWORD milliseconds;
        DWORD expected;
    };
    const Case cases[] = {
        {"event", [&] { SetEvent(event); }, INFINITE, WAIT_OBJECT_0},
        {"posted message", [&] { PostThreadMessageW(self, WM_USER, 0, 0); }, INFINITE, WAIT_OBJECT_0 + 1},
        {"timer falls due", [&] { m_clock->Advance(100); }, INFINITE, WAIT_OBJECT_0 + 1},
        {"nothing happens", [] {}, 30, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread other(c.fromAnotherThread);
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, c.milliseconds, QS_ALLINPUT), c.expected);
        other.join();
        // Removes the message that ended the wait; left in the queue, it could affect the next
        // case.
        DrainQueue();
    }
    KillTimer(nullptr, timer);
    CloseHandle(event);
}

TEST_F(MsgWaitTest, InputAlreadySeenDoesNotWakeAgain) {
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    MSG msg;
    // The filter excludes the posted WM_USER, so nothing is returned, but looking at the queue is
    // enough to mark its content as seen.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE) == FALSE);
    // The message is still queued, yet only input that arrived since the last look ends the wait.
    // With no handles, input would be reported as WAIT_OBJECT_0 + 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    // A wait whose mask does not match leaves the new message unseen, so the QS_POSTMESSAGE wait
    // below still finds it.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_TIMER), WAIT_TIMEOUT) << "not in the wake mask";
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0);
}

TEST_F(MsgWaitTest, RunsMessagesSentFromOtherThreads) {
    RecordingWindow window;
    const HWND hwnd = window.CreateHandle();
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread sender([&] {
        SendMessageW(hwnd, WM_USER + 1, 0, 0);
        SetEvent(done);
    });
    DWORD result = WAIT_TIMEOUT;
    // Running the sent call may or may not end a wait with the input result, so the loop accepts
    // such wake-ups until done is signalled. The sender sets done only after SendMessageW has
    // returned, so by then the call has run.
    while ((result = MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT)) != WAIT_OBJECT_0)
        ASSERT_EQ(result, WAIT_OBJECT_0 + 1);
    sender.join();
    ASSERT_EQ(window.calls.size(), 1u);
    // The test never fetches a message itself: the procedure ran on this thread from inside the
    // wait.
    EXPECT_EQ(window.calls[0].threadId, GetCurrentThreadId());
    CloseHandle(done);
}

TEST_F(MsgWaitTest, SignalDuringANestedWaitReachesTheOuterWait) {
    // The outer wait runs a sent call whose procedure waits again; the outer event is set during that
    // nested wait and must still end the outer wait.
    HANDLE outer = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE inner = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Tells the signaller that the window procedure has been entered, which means that the outer
    // wait is already running a call.
    HANDLE inProc = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    RecordingWindow window;
    window.hook = [&](UINT, WPARAM, LPARAM) {
        SetEvent(inProc);
        // With a wake mask of 0 no queue input can end this wait, only the inner event.
        return static_cast<LRESULT>(MsgWaitForMultipleObjects(1, &inner, FALSE, INFINITE, 0));
    };
    const HWND hwnd = window.CreateHandle();
    const DWORD self = GetCurrentThreadId();
    HANDLE outerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> watchdogFired{false};
    std::thread sender([&] { SendMessageW(hwnd, WM_USER, 0, 0); });
    std::thread signaller([&] {
        WaitForSingleObject(inProc, INFINITE);
        // outer goes first: were inner set before it, the nested wait could be over by the time
        // outer is signalled, and the test would miss its case.
        SetEvent(outer);
        SetEvent(inner);
        // A lost wake-up would leave the outer wait asleep for ever; a posted message ends it instead.
        if (WaitForSingleObject(outerDone, 5000) == WAIT_TIMEOUT) {
            watchdogFired = true;
            PostThreadMessageW(self, WM_USER, 0, 0);
        }
    });
    // If the watchdog has to step in, its posted message gives WAIT_OBJECT_0 + 1 here, so the test
    // fails instead of hanging.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &outer, FALSE, INFINITE, QS_POSTMESSAGE), WAIT_OBJECT_0);
    // Must come before the joins, because the signaller sits in its 5000 ms wait until this is
    // set.
    SetEvent(outerDone);
    sender.join();
    signaller.join();
    EXPECT_FALSE(watchdogFired.load());
    for (HANDLE h : {outer, inner, inProc, outerDone})
        CloseHandle(h);
}

} // namespace
