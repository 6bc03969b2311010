#include "platform/msg/MessageQueue.h"
#include "platform/msg/Clock.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Thread.h"
#include "platform/msg/ThreadQueue.h"
#include "platform/msg/Window.h"

#include <functional>

namespace {

using namespace platform::detail;

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

BOOL Post(ThreadQueue* queue, PostedMessage posted) {
    if (queue == nullptr)
        return FALSE;
    posted.msg.time = static_cast<DWORD>(platform::GetClock()->NowMs());
    std::lock_guard guard(queue->lock);
    if (queue->closed)
        return FALSE; // the payloads go with `posted`
    queue->posted.push_back(std::move(posted));
    queue->newInput |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    queue->Kick();
    return TRUE;
}

BOOL PostToWindow(HWND hwnd, PostedMessage posted) {
    posted.msg.hwnd = hwnd;
    if (hwnd == nullptr)
        return Post(CurrentQueue().get(), std::move(posted));
    const auto window = FindWindowInfo(hwnd);
    if (!window)
        return FALSE;
    return Post(FindQueue(window->owner).get(), std::move(posted));
}

// The messages being dispatched on this thread, innermost last; their payloads wait for TakePayload.
thread_local std::vector<PostedMessage*> t_dispatching;

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool WindowMatches(HWND hwnd, HWND filterWindow) {
    if (filterWindow == nullptr)
        return true;
    if (filterWindow == kThreadMessagesOnly)
        return hwnd == nullptr;
    return hwnd == filterWindow;
}

// Order of retrieval: messages sent by other threads are run first, then posted messages in arrival order,
// then WM_QUIT of PostQuitMessage, then due timers.
// A message taken with its payloads stays in `retrieved` until it is dispatched; one still there when the thread
// takes its next message was dropped by its loop, and its payloads are deleted then.
bool TakeMessage(ThreadQueue& self, MSG* msg, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove) {
    RunSentMessages(self);
    if (remove)
        std::vector<PostedMessage>().swap(self.retrieved);
    std::lock_guard guard(self.lock);
    self.newInput = 0;
    for (auto it = self.posted.begin(); it != self.posted.end(); ++it) {
        if (WindowMatches(it->msg.hwnd, filterWindow) && InRange(it->msg.message, filterMin, filterMax)) {
            *msg = it->msg;
            if (remove) {
                if (it->HasPayload())
                    self.retrieved.push_back(std::move(*it));
                self.posted.erase(it);
            }
            return true;
        }
    }
    if (self.quitPosted && InRange(WM_QUIT, filterMin, filterMax)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(self.quitCode), 0, 0};
        if (remove)
            self.quitPosted = false;
        return true;
    }
    if (!InRange(WM_TIMER, filterMin, filterMax))
        return false;
    const uint64_t now = platform::GetClock()->NowMs();
    for (auto& timer : self.timers) {
        if (now >= timer.dueMs && WindowMatches(timer.hwnd, filterWindow)) {
            *msg = MSG{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), static_cast<DWORD>(now)};
            if (remove) {
                timer.dueMs = now + timer.interval;
                timer.announced = false;
            }
            return true;
        }
    }
    return false;
}

// SendMessage, or with `task` the call of a task on the window's thread (1 when it ran, 0 when the window is gone).
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const std::function<void()>* task) {
    const auto window = FindWindowInfo(hwnd);
    if (!window)
        return 0;
    if (window->owner == GetCurrentThreadId()) {
        if (!task)
            return window->object->WindowProc(message, wParam, lParam);
        (*task)();
        return 1;
    }
    const auto target = FindQueue(window->owner);
    if (!target)
        return 0;
    const auto self = CurrentThread();
    auto sent = std::make_shared<SentMessage>();
    *sent = SentMessage{hwnd, message, wParam, lParam, 0, false, self, task};
    {
        std::lock_guard guard(target->lock);
        if (target->closed)
            return 0;
        target->sent.push_back(sent);
        target->newInput |= QS_SENDMESSAGE;
        target->Kick();
    }
    // While waiting, calls sent to this thread are run, so two threads sending to each other do not block.
    for (;;) {
        RunSentMessages(*self);
        std::unique_lock lock(self->lock);
        self->wake.wait(lock, [&] { return sent->done || !self->sent.empty(); });
        if (sent->done)
            return sent->result;
    }
}

} // namespace

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostToWindow(hwnd, PostedMessage{MSG{nullptr, message, wParam, lParam, 0}, {}, {}});
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return Post(FindQueue(threadId).get(), PostedMessage{MSG{nullptr, message, wParam, lParam, 0}, {}, {}});
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Send(hwnd, message, wParam, lParam, nullptr);
}

namespace platform {

BOOL CallOnWindowThread(HWND hwnd, const std::function<void()>& task) {
    return Send(hwnd, WM_NULL, 0, 0, &task) != 0 ? TRUE : FALSE;
}

BOOL PostMessageWithPayloads(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MessagePayload wPayload,
                             MessagePayload lPayload) {
    if (wPayload.Value() != 0)
        wParam = wPayload.Value();
    if (lPayload.Value() != 0)
        lParam = static_cast<LPARAM>(lPayload.Value());
    return PostToWindow(hwnd, PostedMessage{MSG{nullptr, message, wParam, lParam, 0}, std::move(wPayload),
                                            std::move(lPayload)});
}

namespace detail {

void* TakeDispatchedPayload(uintptr_t value, const std::type_info& type) {
    if (value == 0)
        return nullptr;
    for (auto it = t_dispatching.rbegin(); it != t_dispatching.rend(); ++it) {
        for (MessagePayload* payload : {&(*it)->wPayload, &(*it)->lPayload})
            if (payload->Holds(value, type))
                return payload->Release();
    }
    return nullptr;
}

} // namespace detail
} // namespace platform

BOOL PeekMessageW(MSG* msg, HWND filterWindow, UINT filterMin, UINT filterMax, UINT removeFlags) {
    const auto self = CurrentQueue();
    return TakeMessage(*self, msg, filterWindow, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* msg, HWND filterWindow, UINT filterMin, UINT filterMax) {
    const auto self = CurrentQueue();
    if (filterWindow != nullptr && filterWindow != kThreadMessagesOnly && !IsWindow(filterWindow))
        return -1;
    while (!TakeMessage(*self, msg, filterWindow, filterMin, filterMax, true))
        WaitForObjects(0, nullptr, false, INFINITE, QS_ALLINPUT, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

namespace {

bool SameMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}

// The payloads of a message this thread took from its queue; empty for any other message.
PostedMessage ClaimRetrieved(const MSG& msg) {
    auto& retrieved = CurrentThread()->retrieved;
    for (auto it = retrieved.begin(); it != retrieved.end(); ++it) {
        if (SameMessage(it->msg, msg)) {
            PostedMessage claimed = std::move(*it);
            retrieved.erase(it);
            return claimed;
        }
    }
    return PostedMessage{msg, {}, {}};
}

} // namespace

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->hwnd == nullptr)
        return 0;
    // Whatever payload the handler does not take (or a window that is gone leaves) is deleted on return.
    PostedMessage dispatched = ClaimRetrieved(*msg);
    const auto window = FindWindowInfo(msg->hwnd);
    if (!window || window->owner != GetCurrentThreadId())
        return 0;
    t_dispatching.push_back(&dispatched);
    struct Pop {
        ~Pop() { t_dispatching.pop_back(); }
    } pop;
    return window->object->WindowProc(msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    const auto self = CurrentQueue();
    std::lock_guard guard(self->lock);
    self->quitPosted = true;
    self->quitCode = exitCode;
    self->newInput |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    self->Kick();
}
