#pragma once
// Inside the message layer: the per-thread state behind waits and message queues.
#include "platform/msg/Messages.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Win32Types.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class WindowObject;
}

namespace platform::detail {

struct ThreadQueue;

// A SendMessage call from another thread, waiting for its result. With a task, the task is run instead of the
// window procedure (result 1), and only while the window exists.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false; // guarded by the sender's lock
    std::shared_ptr<ThreadQueue> sender;
    const std::function<void()>* task = nullptr;
};

// A posted message with the heap objects it owns (see Payload.h).
struct PostedMessage {
    MSG msg;
    MessagePayload wPayload;
    MessagePayload lPayload;

    bool HasPayload() const { return wPayload.Value() != 0 || lPayload.Value() != 0; }
};

struct TimerEntry {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    uint64_t dueMs = 0;
    bool announced = false; // reported as new input since it fell due
    TIMERPROC proc = nullptr;
};

// Every thread that waits or uses messages has one. Other threads reach it only through the registry, and
// only once the thread created its message queue.
struct ThreadQueue {
    DWORD threadId = 0;
    bool hasQueue = false; // touched by the owner thread only
    // Messages with payloads taken from the queue and not dispatched yet; owner thread only.
    std::vector<PostedMessage> retrieved;

    std::mutex lock;
    std::condition_variable wake;
    bool kicked = false; // something that may end a wait of this thread happened
    bool closed = false; // the thread has ended; nothing is queued any more
    std::deque<PostedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPosted = false;
    int quitCode = 0;
    std::vector<TimerEntry> timers;
    DWORD newInput = 0; // QS_ bits of input that arrived since the thread last looked at its queue

    // Lock held.
    void Kick() {
        kicked = true;
        wake.notify_all();
    }
};

// The calling thread's state, created on first use.
std::shared_ptr<ThreadQueue> CurrentThread();
// The same, with its message queue created and reachable from other threads.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a thread, null when it has none.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
std::vector<std::shared_ptr<ThreadQueue>> AllQueues();
// Closes the calling thread's queue: pending sends get 0, its windows are forgotten.
void EndCurrentThread();

// Runs the messages other threads sent to the calling thread.
void RunSentMessages(ThreadQueue& self);
// Queue lock held: due timers not yet reported become new input.
void AnnounceDueTimers(ThreadQueue& queue);
// Queue lock held: when the next timer falls due in real time; nothing when only a clock advance brings it.
std::optional<std::chrono::steady_clock::time_point> NextTimerWake(ThreadQueue& queue);
// Queue lock held: drops every timer of `hwnd`.
void RemoveWindowTimers(ThreadQueue& queue, HWND hwnd);

struct WindowInfo {
    WindowObject* object = nullptr;
    DWORD owner = 0;
};
std::optional<WindowInfo> FindWindowInfo(HWND hwnd);
void ForgetWindowsOf(DWORD threadId);

// The thread id the calling thread will report; set by a thread started through CreateThread.
void SetCurrentThreadId(DWORD id);
DWORD NewThreadId();

// Waits on kernel objects and, with `withQueue`, for queue input of the kinds in `wakeMask`.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, DWORD wakeMask,
                     bool withQueue);

} // namespace platform::detail
