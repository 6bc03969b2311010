/*
 * Blocks the calling thread until kernel objects can be acquired, queue input arrives or time runs
 * out. The three public calls differ only in the arguments they give WaitForObjects, which lists
 * the thread's queue as a waiter on each object and then loops: look at the objects, the input and
 * the clock, then sleep on the queue's condition variable. The kernel lock and the queue's lock
 * are taken in turn here, not nested.
 */
#include "platform/msg/KernelObject.h"
#include "platform/msg/Sync.h"
#include "platform/msg/ThreadQueue.h"

#include <algorithm>

namespace platform::detail {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Objects = std::vector<std::shared_ptr<KernelObject>>;

// Kernel lock held. WAIT_OBJECT_0 + i when the objects satisfy the wait (and are acquired), else WAIT_TIMEOUT.
DWORD TryAcquire(const Objects& objects, bool waitAll) {
    if (objects.empty())
        return WAIT_TIMEOUT;
    // Two passes, so that nothing is acquired unless everything is signalled: with only the second
    // of two objects signalled, neither changes state.
    if (waitAll) {
        if (!std::all_of(objects.begin(), objects.end(), [](const auto& o) { return o->IsSignalled(); }))
            return WAIT_TIMEOUT;
        for (const auto& object : objects)
            object->Acquire();
        return WAIT_OBJECT_0;
    }
    // The lowest index wins and only that object is acquired: with objects 1 and 2 signalled, the
    // result is WAIT_OBJECT_0 + 1 and object 2 stays as it was.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled()) {
            objects[i]->Acquire();
            return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
    }
    return WAIT_TIMEOUT;
}

bool HasNewInput(ThreadQueue& self, DWORD wakeMask) {
    std::lock_guard guard(self.lock);
    AnnounceDueTimers(self);
    return (self.newInput & wakeMask) != 0;
}

} // namespace

DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, DWORD wakeMask,
                     bool withQueue) {
    if (count == 0 && !withQueue)
        return WAIT_FAILED; // nothing could ever end the wait
    const std::shared_ptr<ThreadQueue> self = withQueue ? CurrentQueue() : CurrentThread();
    Objects objects;
    {
        std::lock_guard guard(KernelLock());
        for (DWORD i = 0; i < count; ++i) {
            auto object = FindHandle(handles[i]);
            // Handles are resolved before the first registration, so a failure here leaves no
            // waiter entry to undo.
            if (!object)
                return WAIT_FAILED;
            objects.push_back(std::move(object));
        }
        for (const auto& object : objects)
            object->waiters.push_back(self.get());
    }
    // Runs on every way out, before `objects` and `self` are released, so no raw queue pointer
    // outlives the wait. A handle given twice was registered twice, and one entry is erased for
    // each.
    struct Unregister {
        const Objects& objects;
        ThreadQueue* self;
        ~Unregister() {
            std::lock_guard guard(KernelLock());
            for (const auto& object : objects) {
                auto& waiters = object->waiters;
                waiters.erase(std::find(waiters.begin(), waiters.end(), self));
            }
        }
    } unregister{objects, self.get()};

    // Fixed once, so that wake-ups which lead to nothing do not lengthen the wait; empty means no
    // limit.
    std::optional<SteadyClock::time_point> deadline;
    if (milliseconds != INFINITE)
        deadline = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Sent calls run first: a wait nested in one of them may consume the wake-up meant for this one.
        if (withQueue)
            RunSentMessages(*self);
        // Cleared before looking, so that a signal arriving after the look cuts the sleep below short.
        {
            std::lock_guard guard(self->lock);
            self->kicked = false;
        }
        {
            std::lock_guard guard(KernelLock());
            const DWORD result = TryAcquire(objects, waitAll);
            if (result != WAIT_TIMEOUT)
                return result;
        }
        if (withQueue && HasNewInput(*self, wakeMask))
            return WAIT_OBJECT_0 + count;
        // Tested after the look, so a timeout of 0 still polls once.
        if (deadline && SteadyClock::now() >= *deadline)
            return WAIT_TIMEOUT;
        std::unique_lock lock(self->lock);
        // The earlier of deadline and next timer: with 100 ms left and a timer due in 30, the
        // sleep ends at 30 and the loop looks again instead of reporting a timeout.
        auto wakeAt = deadline;
        if (withQueue) {
            const auto timerWake = NextTimerWake(*self);
            if (timerWake && (!wakeAt || *timerWake < *wakeAt))
                wakeAt = timerWake;
        }
        // `sent` is tested too, because a call queued just before `kicked` was cleared would
        // otherwise be slept through.
        while (!self->kicked && !(withQueue && !self->sent.empty())) {
            if (!wakeAt)
                self->wake.wait(lock);
            else if (self->wake.wait_until(lock, *wakeAt) == std::cv_status::timeout)
                break;
        }
    }
}

} // namespace platform::detail

using platform::detail::WaitForObjects;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForObjects(1, &handle, false, milliseconds, 0, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    return WaitForObjects(count, handles, waitAll != FALSE, milliseconds, 0, false);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask) {
    return WaitForObjects(count, handles, waitAll != FALSE, milliseconds, wakeMask, true);
}
