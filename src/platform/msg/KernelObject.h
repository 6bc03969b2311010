#pragma once
// Inside the message layer: kernel objects (events, threads) and their handle table. The state of every
// kernel object is guarded by one process-wide lock; a waiting thread registers itself with the objects it
// waits on and is woken through the condition variable of its own thread queue.
#include "platform/msg/Win32Types.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::detail {

struct ThreadQueue;

std::mutex& KernelLock();

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // The members below run with the kernel lock held.
    virtual bool IsSignalled() const = 0;
    // The wait of one thread was satisfied by this object (an auto-reset event resets itself here).
    virtual void Acquire() {}
    // Wakes every thread that waits on this object so it checks the object again.
    void WakeWaiters();

    std::vector<ThreadQueue*> waiters;
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// Kernel lock held. Null for a handle that is not open.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> FindHandleOf(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

} // namespace platform::detail
