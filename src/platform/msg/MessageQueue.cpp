#include "platform/msg/MessageQueue.h"
#include "platform/msg/Clock.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Thread.h"
#include "platform/msg/ThreadQueue.h"
#include "platform/msg/Window.h"

namespace {

using namespace platform::detail;

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

BOOL Post(ThreadQueue* queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (queue == nullptr)
        return FALSE;
    const auto time = static_cast<DWORD>(platform::GetClock()->NowMs());
    std::lock_guard guard(queue->lock);
    if (queue->closed)
        return FALSE;
    queue->posted.push_back(MSG{hwnd, message, wParam, lParam, time});
    queue->newInput |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    queue->Kick();
    return TRUE;
}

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
bool TakeMessage(ThreadQueue& self, MSG* msg, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove) {
    RunSentMessages(self);
    std::lock_guard guard(self.lock);
    self.newInput = 0;
    for (auto it = self.posted.begin(); it != self.posted.end(); ++it) {
        if (WindowMatches(it->hwnd, filterWindow) && InRange(it->message, filterMin, filterMax)) {
            *msg = *it;
            if (remove)
                self.posted.erase(it);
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

} // namespace

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == nullptr)
        return Post(CurrentQueue().get(), nullptr, message, wParam, lParam);
    const auto window = FindWindowInfo(hwnd);
    if (!window)
        return FALSE;
    return Post(FindQueue(window->owner).get(), hwnd, message, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return Post(FindQueue(threadId).get(), nullptr, message, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto window = FindWindowInfo(hwnd);
    if (!window)
        return 0;
    if (window->owner == GetCurrentThreadId())
        return window->object->WindowProc(message, wParam, lParam);
    const auto target = FindQueue(window->owner);
    if (!target)
        return 0;
    const auto self = CurrentThread();
    auto sent = std::make_shared<SentMessage>();
    *sent = SentMessage{hwnd, message, wParam, lParam, 0, false, self};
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

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->hwnd == nullptr)
        return 0;
    const auto window = FindWindowInfo(msg->hwnd);
    if (!window || window->owner != GetCurrentThreadId())
        return 0;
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
