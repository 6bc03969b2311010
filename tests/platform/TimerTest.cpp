/*
 * Drives timers with a clock that the tests move by hand, so due times are exact and nothing
 * sleeps. A test sets a timer, advances the clock and then looks at the queue for WM_TIMER. The
 * first two tests do this on one thread; the last two have a second thread wait in GetMessage and
 * use an event to make sure its timer or window exists before the main thread goes on.
 */
#include "platform/msg/Timer.h"
#include "ManualClockTest.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class TimerTest : public ManualClockTest {
protected:
    TimerTest() : ManualClockTest(5000) {}

    // Every WM_TIMER waiting in the queue now.
    static int TakeTimerMessages(HWND expectedWindow, UINT_PTR expectedId) {
        int count = 0;
        MSG msg;
        // Filtering on WM_TIMER leaves other messages in the queue. Dispatching is part of the
        // check, since it runs the window or timer procedure.
        while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            EXPECT_EQ(msg.hwnd, expectedWindow);
            EXPECT_EQ(msg.wParam, expectedId);
            DispatchMessageW(&msg);
            ++count;
        }
        return count;
    }
};

TEST_F(TimerTest, FiresOnTheClockAtMostOncePendingUntilStopped) {
    struct Case {
        const char* name;
        bool window;
        bool stopByDestroyingTheWindow;
    };
    const Case cases[] = {
        {"thread timer, KillTimer", false, false},
        {"window timer, KillTimer", true, false},
        {"window timer, DestroyWindow", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        const HWND hwnd = c.window ? window.CreateHandle() : nullptr;
        // Without a window the requested 3 need not be the id given, so the returned id is used
        // from here on.
        const UINT_PTR id = SetTimer(hwnd, 3, 100, nullptr);
        ASSERT_NE(id, 0u);

        // The period is 100: nothing at 99, one message at 100.
        m_clock->Advance(99);
        EXPECT_EQ(TakeTimerMessages(hwnd, id), 0);
        m_clock->Advance(1);
        EXPECT_EQ(TakeTimerMessages(hwnd, id), 1);
        // The clock now stands 450 after the start. The due times 200, 300 and 400 have passed,
        // but they leave a single message.
        m_clock->Advance(350);
        EXPECT_EQ(TakeTimerMessages(hwnd, id), 1) << "periods missed while nobody looked give one message";
        m_clock->Advance(100);
        EXPECT_EQ(TakeTimerMessages(hwnd, id), 1);
        if (c.window) {
            // One message from each of the three successful looks above.
            ASSERT_EQ(window.calls.size(), 3u) << "dispatching runs the window procedure";
            EXPECT_EQ(window.calls[0].message, WM_TIMER);
        }

        if (c.stopByDestroyingTheWindow)
            EXPECT_TRUE(DestroyWindow(hwnd));
        else
            EXPECT_TRUE(KillTimer(hwnd, id));
        m_clock->Advance(1000);
        EXPECT_EQ(TakeTimerMessages(hwnd, id), 0);
        // Fails in every case of the table, as the timer is already gone, either killed or ended
        // with its window.
        EXPECT_FALSE(KillTimer(hwnd, id));
    }
}

// Global because a timer procedure is a plain function and cannot capture a counter.
std::atomic<int> g_timerProcCalls{0};

void CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD) {
    if (message == WM_TIMER)
        ++g_timerProcCalls;
}

TEST_F(TimerTest, TimerProcedureIsCalledByDispatch) {
    g_timerProcCalls = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 50, CountingTimerProc);
    m_clock->Advance(50);
    EXPECT_EQ(TakeTimerMessages(nullptr, id), 1);
    EXPECT_EQ(g_timerProcCalls.load(), 1);
    KillTimer(nullptr, id);
}

TEST_F(TimerTest, AdvancingTheClockWakesAThreadBlockedInGetMessage) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<UINT> received{0};
    std::thread worker([&] {
        const UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
        // Signalled only after SetTimer. If the clock moved first, the timer would fall due 100
        // later and the worker would wait for good.
        SetEvent(ready);
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.wParam == id)
            received = msg.message;
        // Runs on the worker because a timer without a window belongs to the thread that set it.
        KillTimer(nullptr, id);
    });
    WaitForSingleObject(ready, INFINITE);
    m_clock->Advance(100);
    worker.join();
    EXPECT_EQ(received.load(), WM_TIMER);
    CloseHandle(ready);
}

TEST_F(TimerTest, SettingATimerOnAnotherThreadsWindowQueuesThere) {
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<WPARAM> received{0};
    std::thread owner([&] {
        RecordingWindow window;
        hwnd = window.CreateHandle();
        SetEvent(created);
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message == WM_TIMER && msg.hwnd == hwnd)
            received = msg.wParam;
    });
    WaitForSingleObject(created, INFINITE);
    // Called from the test's thread, while the message has to turn up in the queue of the thread
    // that owns the window.
    EXPECT_EQ(SetTimer(hwnd, 9, 10, nullptr), 9u);
    m_clock->Advance(10);
    // Ending the owner also ends its window, which the last SetTimer relies on to be refused.
    owner.join();
    EXPECT_EQ(received.load(), 9u);
    EXPECT_EQ(SetTimer(hwnd, 9, 10, nullptr), 0u) << "the window went with its thread";
    CloseHandle(created);
}

} // namespace
