/*
 * Stores timers as due times in the receiving thread's queue, measured on a replaceable clock.
 * SetTimer adds or rearms an entry and kicks the owner; NextTimerWake gives the real time of the
 * next due entry, and AnnounceDueTimers turns entries that fell due into timer input. Replacing or
 * advancing the clock kicks the registered queues, so that sleeping threads look at their timers
 * again.
 */
#include "platform/msg/Timer.h"
#include "platform/msg/Clock.h"
#include "platform/msg/Messages.h"
#include "platform/msg/ThreadQueue.h"
#include "platform/os/Tick.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform {

namespace {

struct ClockSlot {
    std::mutex lock;
    std::shared_ptr<Clock> clock = std::make_shared<MonotonicClock>();
};

ClockSlot& CurrentClock() {
    static auto* slot = new ClockSlot;
    return *slot;
}

void WakeAllQueues() {
    for (const auto& queue : detail::AllQueues()) {
        std::lock_guard guard(queue->lock);
        queue->Kick();
    }
}

} // namespace

uint64_t MonotonicClock::NowMs() const {
    return GetTickCount64();
}

std::optional<std::chrono::milliseconds> MonotonicClock::SleepUntil(uint64_t dueMs) const {
    // The comparison keeps the unsigned subtraction from wrapping when the time has passed: at
    // 130, a due time of 150 gives 20 and one of 100 gives 0.
    const uint64_t now = NowMs();
    return std::chrono::milliseconds(dueMs > now ? dueMs - now : 0);
}

void ManualClock::Advance(uint64_t milliseconds) {
    // Time moves before the kick, so a woken thread already reads the new value.
    m_now.fetch_add(milliseconds);
    WakeAllQueues();
}

std::shared_ptr<Clock> GetClock() {
    auto& slot = CurrentClock();
    std::lock_guard guard(slot.lock);
    return slot.clock;
}

std::shared_ptr<Clock> SetClock(std::shared_ptr<Clock> clock) {
    if (!clock)
        clock = std::make_shared<MonotonicClock>();
    const uint64_t now = clock->NowMs();
    std::shared_ptr<Clock> previous;
    {
        auto& slot = CurrentClock();
        std::lock_guard guard(slot.lock);
        previous = std::exchange(slot.clock, std::move(clock));
    }
    // The slot lock is released by now. AnnounceDueTimers calls GetClock with a queue lock held,
    // so taking the two in the opposite order here could deadlock.
    for (const auto& queue : detail::AllQueues()) {
        std::lock_guard guard(queue->lock);
        for (auto& timer : queue->timers) {
            // Due times of the old clock mean nothing on the new one, so the timer restarts with
            // its full interval: 50 ms on a clock reading 1000 falls due at 1050.
            timer.dueMs = now + timer.interval;
            timer.announced = false;
        }
        queue->Kick();
    }
    return previous;
}

} // namespace platform

namespace platform::detail {

void AnnounceDueTimers(ThreadQueue& queue) {
    if (queue.timers.empty())
        return;
    const uint64_t now = GetClock()->NowMs();
    for (auto& timer : queue.timers) {
        // The flag makes a due timer count as new input once, until it is rearmed.
        if (!timer.announced && now >= timer.dueMs) {
            timer.announced = true;
            queue.newInput |= QS_TIMER;
        }
    }
}

std::optional<std::chrono::steady_clock::time_point> NextTimerWake(ThreadQueue& queue) {
    if (queue.timers.empty())
        return std::nullopt;
    const auto clock = GetClock();
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    for (const auto& timer : queue.timers) {
        // A reported timer is skipped, or its past due time would end the wait at once.
        if (timer.announced)
            continue;
        if (const auto delay = clock->SleepUntil(timer.dueMs)) {
            // The earliest time wins: delays of 30 and 10 ms give now + 10 ms. A timer without a
            // delay sets no wake-up time and relies on a kick.
            if (!next || now + *delay < *next)
                next = now + *delay;
        }
    }
    return next;
}

void RemoveWindowTimers(ThreadQueue& queue, HWND hwnd) {
    std::erase_if(queue.timers, [&](const TimerEntry& timer) { return timer.hwnd == hwnd; });
}

} // namespace platform::detail

namespace {

using namespace platform::detail;

// Shared by the whole process, so that thread timers of different threads draw different ids.
std::atomic<UINT_PTR> g_nextThreadTimerId{0x7FF0};

// The queue that receives the timer's messages: the window's owner thread, or the calling thread.
std::shared_ptr<ThreadQueue> TimerQueue(HWND hwnd) {
    if (hwnd == nullptr)
        return CurrentQueue();
    const auto window = FindWindowInfo(hwnd);
    return window ? FindQueue(window->owner) : nullptr;
}

} // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR timerId, UINT elapse, TIMERPROC timerProc) {
    const auto queue = TimerQueue(hwnd);
    if (!queue)
        return 0;
    const UINT interval = std::max(elapse, USER_TIMER_MINIMUM);
    const uint64_t due = platform::GetClock()->NowMs() + interval;
    std::lock_guard guard(queue->lock);
    // A window destroyed since the look above has had its timers removed already: add none for it.
    if (queue->closed || (hwnd != nullptr && !FindWindowInfo(hwnd)))
        return 0;
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const TimerEntry& timer) { return timer.hwnd == hwnd && timer.id == timerId; });
    if (it == queue->timers.end()) {
        // A new thread timer gets a generated id in place of the caller's. An id that matches an
        // existing thread timer of this thread rearms that one instead.
        if (hwnd == nullptr)
            timerId = g_nextThreadTimerId.fetch_add(1);
        queue->timers.push_back(TimerEntry{hwnd, timerId, interval, due, false, timerProc});
    } else {
        *it = TimerEntry{hwnd, timerId, interval, due, false, timerProc};
    }
    // The owner may be asleep with an older wake-up time.
    queue->Kick();
    return timerId;
}

BOOL KillTimer(HWND hwnd, UINT_PTR timerId) {
    const auto queue = TimerQueue(hwnd);
    if (!queue)
        return FALSE;
    std::lock_guard guard(queue->lock);
    const auto removed = std::erase_if(
        queue->timers, [&](const TimerEntry& timer) { return timer.hwnd == hwnd && timer.id == timerId; });
    // No kick is needed: at worst the owner wakes at the old time and finds this timer gone.
    return removed != 0 ? TRUE : FALSE;
}
