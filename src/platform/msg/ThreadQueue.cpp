/*
 * Keeps one state object per thread in thread-local storage and publishes it in a process-wide
 * registry once the thread needs a message queue. Other threads find it there by thread id and
 * work on it under its own lock. The owner runs sent messages in RunSentMessages, and Complete
 * hands each result back to the waiting sender. EndCurrentThread unregisters the queue, closes it
 * and answers the sends still pending.
 */
#include "platform/msg/ThreadQueue.h"
#include "platform/msg/Thread.h"
#include "platform/msg/Window.h"

#include <unordered_map>

namespace platform::detail {

namespace {

// Never destroyed: threads end (and close their queues) while the process exits.
struct Registry {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

Registry& Queues() {
    static auto* registry = new Registry;
    return *registry;
}

// Closes the thread's queue when a thread not started by CreateThread ends.
struct CurrentHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~CurrentHolder() { EndCurrentThread(); }
};

thread_local CurrentHolder t_current;

// Writes the result under the sender's lock, since the sender sleeps on its own queue. Callers
// hold no queue lock, so two threads answering each other cannot deadlock.
void Complete(SentMessage& sent, LRESULT result) {
    ThreadQueue& sender = *sent.sender;
    std::lock_guard guard(sender.lock);
    sent.result = result;
    sent.done = true;
    sender.Kick();
}

} // namespace

std::shared_ptr<ThreadQueue> CurrentThread() {
    if (!t_current.queue) {
        t_current.queue = std::make_shared<ThreadQueue>();
        t_current.queue->threadId = GetCurrentThreadId();
    }
    return t_current.queue;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
    auto queue = CurrentThread();
    if (!queue->hasQueue) {
        queue->hasQueue = true;
        auto& registry = Queues();
        std::lock_guard guard(registry.lock);
        registry.queues[queue->threadId] = queue;
    }
    return queue;
}

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
    auto& registry = Queues();
    std::lock_guard guard(registry.lock);
    auto it = registry.queues.find(threadId);
    return it == registry.queues.end() ? nullptr : it->second;
}

// Returns a copy, so callers can lock single queues without holding the registry lock.
std::vector<std::shared_ptr<ThreadQueue>> AllQueues() {
    auto& registry = Queues();
    std::lock_guard guard(registry.lock);
    std::vector<std::shared_ptr<ThreadQueue>> all;
    all.reserve(registry.queues.size());
    for (const auto& entry : registry.queues)
        all.push_back(entry.second);
    return all;
}

void EndCurrentThread() {
    // Moving the reference out makes a second call return at once, such as the one from the
    // thread-local destructor after ThreadMain's own call.
    const std::shared_ptr<ThreadQueue> queue = std::move(t_current.queue);
    if (!queue)
        return;
    if (queue->hasQueue) {
        auto& registry = Queues();
        std::lock_guard guard(registry.lock);
        registry.queues.erase(queue->threadId);
    }
    std::deque<std::shared_ptr<SentMessage>> pending;
    // Messages never delivered: their payloads are deleted with them, outside the lock.
    std::deque<PostedMessage> undelivered;
    {
        std::lock_guard guard(queue->lock);
        // Set in the same locked section that empties the queue, so SetTimer, which checks it
        // under this lock, cannot add a timer afterwards.
        queue->closed = true;
        pending.swap(queue->sent);
        undelivered.swap(queue->posted);
        queue->timers.clear();
    }
    undelivered.clear();
    queue->retrieved.clear();
    for (const auto& sent : pending)
        Complete(*sent, 0);
    ForgetWindowsOf(queue->threadId);
}

void RunSentMessages(ThreadQueue& self) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard guard(self.lock);
            if (self.sent.empty())
                return;
            // Taken out before it runs, with the lock released, so a window procedure that runs
            // sent messages itself does not meet this one again.
            sent = std::move(self.sent.front());
            self.sent.pop_front();
        }
        LRESULT result = 0;
        // The window may have gone since the send; the result then stays 0, but the sender is
        // still answered.
        const auto window = FindWindowInfo(sent->hwnd);
        if (window && window->owner == self.threadId) {
            if (sent->task) {
                (*sent->task)();
                result = 1;
            } else {
                result = window->object->WindowProc(sent->message, sent->wParam, sent->lParam);
            }
        }
        Complete(*sent, result);
    }
}

} // namespace platform::detail
