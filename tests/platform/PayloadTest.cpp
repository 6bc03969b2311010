/*
 * Checks who deletes an object that travels with a posted message. A test posts a counting payload
 * to a recording window, lets the message end in some way, and compares the deletion counter with
 * the expected number. Ownership passes to the message layer with the post, even when the post
 * fails, and moves on to a handler only through a successful TakePayload. The fixture empties the
 * thread's queue around a test, because messages left there would disturb the counts of the next
 * one.
 */
#include "platform/msg/Payload.h"
#include "RecordingWindow.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr UINT kTextMessage = WM_USER + 7;

// A payload that counts its deletions, so a leak (0) and a double free (2) both show.
struct Tracked {
    explicit Tracked(std::atomic<int>& counter, std::string text = "text") : deleted(counter), text(std::move(text)) {}
    ~Tracked() { ++deleted; }
    // A reference, so the counter must outlive the payload; the tests declare it before the window
    // and before anything is posted.
    std::atomic<int>& deleted;
    std::string text;
};

// Dispatches what is queued now and returns when the queue is empty, instead of blocking as a
// GetMessage loop would.
void PumpAll() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

class PayloadTest : public ::testing::Test {
protected:
    void SetUp() override { DrainQueue(); }
    void TearDown() override { DrainQueue(); }
};

// Every way a message can end without its handler taking the payload: the message layer deletes it once.
TEST_F(PayloadTest, PayloadNobodyTakesIsDeletedOnce) {
    struct Case {
        const char* name;
        // Posts one message with a payload and lets it end its way; the window is the receiver.
        std::function<void(RecordingWindow& window, std::unique_ptr<Tracked> payload)> run;
    };
    const Case cases[] = {
        {"post to a destroyed window",
         [](RecordingWindow& window, std::unique_ptr<Tracked> payload) {
             const HWND hwnd = window.CreateHandle();
             DestroyWindow(hwnd);
             // The pointer is moved in, so the caller has nothing left to free after the refusal;
             // the count of 1 checked by the loop below must come from the message layer.
             EXPECT_FALSE(platform::PostWithPayload(hwnd, kTextMessage, 0, std::move(payload)));
         }},
        {"window destroyed while the message is queued",
         [](RecordingWindow& window, std::unique_ptr<Tracked> payload) {
             const HWND hwnd = window.CreateHandle();
             EXPECT_TRUE(platform::PostWithPayload(hwnd, kTextMessage, 0, std::move(payload)));
             // The message is still queued here. PumpAll then gives the layer a chance to drop it,
             // and the payload must be gone afterwards.
             DestroyWindow(hwnd);
             PumpAll();
         }},
        {"handler leaves the payload",
         [](RecordingWindow& window, std::unique_ptr<Tracked> payload) {
             const HWND hwnd = window.CreateHandle();
             // Here the payload rides in wParam and lParam is the plain number 5, which must reach
             // the window unchanged.
             EXPECT_TRUE(platform::PostWithPayload(hwnd, kTextMessage, std::move(payload), 5));
             PumpAll();
             ASSERT_EQ(window.calls.size(), 1u);
             EXPECT_EQ(window.calls[0].lParam, 5);
             DestroyWindow(hwnd);
         }},
        {"handler asks for another type",
         [](RecordingWindow& window, std::unique_ptr<Tracked> payload) {
             window.hook = [](UINT, WPARAM, LPARAM lParam) -> LRESULT {
                 // Asking for the wrong type yields an empty pointer and leaves ownership where it
                 // was. Handing the object over as a string would destroy it through the wrong
                 // type.
                 EXPECT_FALSE(platform::TakePayload<std::string>(lParam));
                 return 0;
             };
             const HWND hwnd = window.CreateHandle();
             EXPECT_TRUE(platform::PostWithPayload(hwnd, kTextMessage, 0, std::move(payload)));
             PumpAll();
             DestroyWindow(hwnd);
         }},
        {"loop takes the message and never dispatches it",
         [](RecordingWindow& window, std::unique_ptr<Tracked> payload) {
             const HWND hwnd = window.CreateHandle();
             EXPECT_TRUE(platform::PostWithPayload(hwnd, kTextMessage, 0, std::move(payload)));
             MSG msg;
             ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
             EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // the next look frees the dropped one
             DestroyWindow(hwnd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> deleted{0};
        RecordingWindow window;
        c.run(window, std::make_unique<Tracked>(deleted));
        // Read before DrainQueue, so the deletion has to come from the case itself and not from
        // the cleanup after it.
        EXPECT_EQ(deleted.load(), 1);
        DrainQueue();
    }
}

TEST_F(PayloadTest, HandlerTakesBothPayloadsAndOwnsThem) {
    std::atomic<int> deleted{0};
    std::string first, second;
    RecordingWindow window;
    window.hook = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Other messages must not reach the lines below, or they would overwrite the two recorded
        // texts.
        if (message != kTextMessage)
            return 0;
        auto a = platform::TakePayload<Tracked>(wParam);
        auto b = platform::TakePayload<Tracked>(lParam);
        EXPECT_FALSE(platform::TakePayload<Tracked>(wParam)) << "a payload is taken once";
        first = a ? a->text : "";
        second = b ? b->text : "";
        // Still 0, because a and b own the objects until the hook returns; their destructors then
        // bring the count to the 2 checked after PumpAll.
        EXPECT_EQ(deleted.load(), 0);
        return 0;
    };
    const HWND hwnd = window.CreateHandle();
    ASSERT_TRUE(platform::PostWithPayload(hwnd, kTextMessage, std::make_unique<Tracked>(deleted, "one"),
                                          std::make_unique<Tracked>(deleted, "two")));
    PumpAll();
    EXPECT_EQ(first, "one");
    EXPECT_EQ(second, "two");
    EXPECT_EQ(deleted.load(), 2);
    DestroyWindow(hwnd);
}

// The receiving thread ends with messages still queued: their payloads go with its queue.
TEST_F(PayloadTest, PayloadsOfAnEndedThreadAreDeleted) {
    std::atomic<int> deleted{0};
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> end{false};
    std::thread owner([&] {
        RecordingWindow window;
        hwnd = window.CreateHandle();
        // This thread created the window but looks at no messages, so the three posts stay in its
        // queue until it ends.
        while (!end)
            std::this_thread::yield();
    });
    // The handle has to be published before anything can be posted to it.
    while (!hwnd)
        std::this_thread::yield();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(platform::PostWithPayload(hwnd.load(), kTextMessage, 0, std::make_unique<Tracked>(deleted)));
    end = true;
    owner.join();
    EXPECT_EQ(deleted.load(), 3);
    // The handle value is stale now that its thread has ended. The post fails, yet it still
    // consumes its payload, which takes the count from 3 to 4.
    EXPECT_FALSE(platform::PostWithPayload(hwnd.load(), kTextMessage, 0, std::make_unique<Tracked>(deleted)));
    EXPECT_EQ(deleted.load(), 4);
}

} // namespace
