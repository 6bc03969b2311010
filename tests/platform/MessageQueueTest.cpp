/*
 * Checks the per-thread message queue: posted messages are stored until the owner fetches them,
 * while sent ones run the window procedure on the owner thread and hand its result back to the
 * sender. RecordingWindow logs the calls, and its hook supplies the answers. The thread that
 * creates a window owns it, so the tests create windows on the thread that is to receive. Events
 * and atomics fix the order between threads, and a join comes before the results are compared.
 */
#include "platform/msg/MessageQueue.h"
#include "RecordingWindow.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Thread.h"
#include "platform/msg/ThreadQueue.h"
#include "platform/msg/Window.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The queue belongs to the thread, and the tests share one thread, so it is emptied on both sides
// of each test.
class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override { DrainQueue(); }
    void TearDown() override { DrainQueue(); }
};

TEST_F(MessageQueueTest, PostedMessagesKeepTheOrderOfEachSender) {
    RecordingWindow window;
    const HWND hwnd = window.CreateHandle();
    const DWORD self = GetCurrentThreadId();
    constexpr int kSenders = 3;
    constexpr int kPerSender = 300;
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        // Capturing by value gives each thread its own copy of sender, which the loop goes on
        // changing.
        senders.emplace_back([=] {
            for (int seq = 0; seq < kPerSender; ++seq) {
                // Sender 0 posts thread messages, the others window messages: both share one queue.
                const BOOL posted = sender == 0 ? PostThreadMessageW(self, WM_USER, sender, seq)
                                                : PostMessageW(hwnd, WM_USER, sender, seq);
                ASSERT_TRUE(posted);
            }
        });
    }
    std::vector<int> next(kSenders, 0);
    // Exactly 3 * 300 = 900 messages are due. GetMessageW blocks when the queue is empty, so a
    // lost message would show as a hang here.
    for (int received = 0; received < kSenders * kPerSender; ++received) {
        MSG msg;
        ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
        ASSERT_EQ(msg.message, WM_USER);
        const auto sender = static_cast<int>(msg.wParam);
        EXPECT_EQ(msg.hwnd, sender == 0 ? nullptr : hwnd);
        // wParam names the sender and lParam its sequence number. Messages of different senders
        // may mix in any way; only the order within one sender is checked.
        EXPECT_EQ(msg.lParam, next[sender]) << "sender " << sender;
        // Taken from the message rather than counted up, so one gap gives one failure: if 5 is
        // expected and 7 arrives, the next expected number is 8.
        next[sender] = static_cast<int>(msg.lParam) + 1;
    }
    for (auto& sender : senders)
        sender.join();
}

TEST_F(MessageQueueTest, SendMessageRunsOnTheOwnerThread) {
    RecordingWindow window;
    // The answer is derived from wParam, so each send can be matched to its result: 41 gives 42
    // and 9 gives 10.
    window.hook = [](UINT, WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam + 1); };
    const HWND hwnd = window.CreateHandle();

    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 41, 0), 42) << "from the owner the procedure is called directly";
    ASSERT_EQ(window.calls.size(), 1u);

    std::atomic<LRESULT> answer{0};
    std::thread sender([&] {
        answer = SendMessageW(hwnd, WM_USER + 2, 9, 0);
        // Posted only once the send has returned, so when this message is fetched the sent call is
        // already done.
        PostMessageW(hwnd, WM_USER + 3, 0, 0);
    });
    MSG msg; // the owner runs the sent call while it waits here for the posted one
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_USER + 3);
    sender.join();
    EXPECT_EQ(answer.load(), 10);
    // One call from the direct send and one from the worker. The posted message adds none, because
    // it is fetched but never dispatched.
    ASSERT_EQ(window.calls.size(), 2u);
    EXPECT_EQ(window.calls[1].message, WM_USER + 2);
    EXPECT_EQ(window.calls[1].threadId, GetCurrentThreadId());
}

TEST_F(MessageQueueTest, ThreadsSendingToEachOtherDoNotBlock) {
    // The owner, while handling a call from the worker, calls back into a window of the worker; the worker
    // is itself waiting in SendMessage and must run that call.
    RecordingWindow mine;
    const HWND myWindow = mine.CreateHandle();
    std::atomic<DWORD> callbackThread{0};
    std::atomic<LRESULT> answer{0};
    HANDLE workerReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> workerWindow{nullptr};
    std::thread worker([&] {
        RecordingWindow theirs;
        theirs.hook = [&](UINT, WPARAM, LPARAM) {
            callbackThread = GetCurrentThreadId();
            return LRESULT{5};
        };
        // Created inside the worker so that the worker owns it; the event then tells the main
        // thread that the handle can be used.
        workerWindow = theirs.CreateHandle();
        SetEvent(workerReady);
        answer = SendMessageW(myWindow, WM_USER + 4, 0, 0);
        PostMessageW(myWindow, WM_USER + 5, 0, 0);
    });
    ASSERT_EQ(WaitForSingleObject(workerReady, INFINITE), WAIT_OBJECT_0);
    // The worker may already be sending at this point, but its call runs only when this thread
    // enters GetMessageW, by which time the hook is in place.
    mine.hook = [&](UINT message, WPARAM, LPARAM) {
        // The worker's window answers 5 and the factor 2 makes 10, so the final answer proves that
        // the nested call really returned its result through both threads.
        return message == WM_USER + 4 ? SendMessageW(workerWindow, WM_USER + 6, 0, 0) * 2 : 0;
    };
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_USER + 5);
    worker.join();
    EXPECT_EQ(answer.load(), 10);
    EXPECT_NE(callbackThread.load(), 0u);
    EXPECT_NE(callbackThread.load(), GetCurrentThreadId());
    CloseHandle(workerReady);
}

TEST_F(MessageQueueTest, DestroyedWindowRefusesMessagesAndItsHandleIsNotReused) {
    RecordingWindow window;
    const HWND hwnd = window.CreateHandle();
    ASSERT_TRUE(IsWindow(hwnd));
    // Starts as TRUE so that the FALSE checked below can only come from the refused call.
    std::atomic<BOOL> destroyedElsewhere{TRUE};
    std::thread([&] { destroyedElsewhere = DestroyWindow(hwnd); }).join();
    EXPECT_FALSE(destroyedElsewhere.load()) << "only the owner thread destroys a window";

    ASSERT_TRUE(DestroyWindow(hwnd));
    // Destroying calls the procedure directly with both messages, without fetching from the queue.
    ASSERT_EQ(window.calls.size(), 2u);
    EXPECT_EQ(window.calls[0].message, WM_DESTROY);
    EXPECT_EQ(window.calls[1].message, WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 1, 0), 0);
    EXPECT_FALSE(DestroyWindow(hwnd));
    // The count is unchanged, so neither the post, the send nor the second destroy reached the
    // procedure.
    EXPECT_EQ(window.calls.size(), 2u);

    // The same object can get a new window after the old one is destroyed, but under a different
    // handle, so that a stale handle does not reach it.
    EXPECT_NE(window.CreateHandle(), hwnd);
    HWND gone = nullptr;
    {
        RecordingWindow shortLived;
        gone = shortLived.CreateHandle();
    }
    EXPECT_FALSE(IsWindow(gone)) << "a window object forgets its handle when it goes";
}

TEST_F(MessageQueueTest, PeekHonoursWindowFilterRangeAndRemoval) {
    RecordingWindow window;
    const HWND hwnd = window.CreateHandle();
    // The filter value -1 selects messages that were posted to the thread and belong to no window.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    struct Case {
        const char* name;
        HWND filter;
        UINT min, max;
        UINT expected; // 0: nothing matches
    };
    // Each row looks at the same three messages: +1 and +3 for the window, +2 for the thread. In
    // the "one window" row, +1 is below the range and +2 has no window, which leaves +3. Where
    // several match, as +2 and +3 do in the "range" row, the oldest is returned.
    const Case cases[] = {
        {"everything, oldest first", nullptr, 0, 0, WM_USER + 1},
        {"range", nullptr, WM_USER + 2, WM_USER + 3, WM_USER + 2},
        {"thread messages only", threadOnly, 0, 0, WM_USER + 2},
        {"one window", hwnd, WM_USER + 2, WM_USER + 9, WM_USER + 3},
        {"nothing in range", nullptr, WM_USER + 7, WM_USER + 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in every round, because the row that matches nothing leaves all three messages
        // behind.
        DrainQueue();
        PostMessageW(hwnd, WM_USER + 1, 0, 0);
        PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
        PostMessageW(hwnd, WM_USER + 3, 0, 0);
        MSG msg;
        if (c.expected == 0) {
            EXPECT_FALSE(PeekMessageW(&msg, c.filter, c.min, c.max, PM_REMOVE));
            continue;
        }
        ASSERT_TRUE(PeekMessageW(&msg, c.filter, c.min, c.max, PM_NOREMOVE));
        EXPECT_EQ(msg.message, c.expected);
        ASSERT_TRUE(PeekMessageW(&msg, c.filter, c.min, c.max, PM_REMOVE)) << "PM_NOREMOVE left it in place";
        EXPECT_EQ(msg.message, c.expected);
        // Counts the messages other than the one taken: of three posted, the two that were not
        // asked for must still be there.
        int left = 0;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            left += msg.message != c.expected;
        EXPECT_EQ(left, 2);
    }
}

TEST_F(MessageQueueTest, QuitComesAfterThePostedMessagesAndEndsGetMessage) {
    // Called first on purpose: the quit request waits until the queue holds no posted message, so
    // the later WM_USER is still delivered before it.
    PostQuitMessage(3);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    MSG msg;
    EXPECT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_USER);
    // GetMessageW returns 0 for WM_QUIT, which is what ends a normal message loop; the exit code 3
    // arrives in wParam.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is delivered once";
}

TEST_F(MessageQueueTest, ThreadMessagesNeedTheReceiversQueue) {
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE peek = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE queueReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> id{0};
    std::atomic<LPARAM> received{0};
    std::thread receiver([&] {
        id = GetCurrentThreadId();
        SetEvent(started);
        WaitForSingleObject(peek, INFINITE);
        MSG msg;
        // Peeking creates the thread's queue. The result does not matter, and PM_NOREMOVE takes
        // nothing out.
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        SetEvent(queueReady);
        // The thread ends after this one message, and its queue with it, which the last post below
        // relies on.
        GetMessageW(&msg, nullptr, 0, 0);
        received = msg.lParam;
    });
    WaitForSingleObject(started, INFINITE);
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 1)) << "no queue before the thread asked for one";
    SetEvent(peek);
    WaitForSingleObject(queueReady, INFINITE);
    EXPECT_TRUE(PostThreadMessageW(id, WM_USER, 0, 2));
    receiver.join();
    // Getting 2 rather than 1 shows that the refused post was not kept for later.
    EXPECT_EQ(received.load(), 2);
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 3)) << "the queue ends with its thread";
    for (HANDLE h : {started, peek, queueReady})
        CloseHandle(h);
}

TEST_F(MessageQueueTest, PendingSendEndsWhenTheOwnerThreadEnds) {
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<DWORD> ownerId{0};
    std::atomic<int> calls{0};
    RecordingWindow window; // outlives its owner thread
    // This hook must never run: the owner does not pump, so a counted call would mean that the
    // message ran on some thread after all.
    window.hook = [&](UINT, WPARAM, LPARAM) {
        ++calls;
        return LRESULT{1};
    };
    std::thread owner([&] {
        ownerId = GetCurrentThreadId();
        hwnd = window.CreateHandle();
        SetEvent(created);
        WaitForSingleObject(end, INFINITE); // never pumps
    });
    WaitForSingleObject(created, INFINITE);
    // Starts at -1 so that the expected 0 is known to come from the send that was broken off.
    std::atomic<LRESULT> answer{-1};
    std::thread sender([&] { answer = SendMessageW(hwnd, WM_USER, 0, 0); });
    // The call waits in the owner's queue before the owner ends.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        // The sender adds to the list of sent calls from its own thread, so the list is read under
        // the queue's lock.
        const auto queue = platform::detail::FindQueue(ownerId);
        std::lock_guard lock(queue->lock);
        return !queue->sent.empty();
    }));
    // The owner may end only now. Released earlier, it could be gone before the send started, and
    // the 0 would come from a dead window instead of a pending call.
    SetEvent(end);
    owner.join();
    sender.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_FALSE(IsWindow(hwnd)) << "windows end with their thread";
    CloseHandle(created);
    CloseHandle(end);
}

} // namespace
