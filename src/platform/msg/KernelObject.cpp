/*
 * Maps handle values to shared kernel objects under one process-wide lock. AddHandle and
 * CloseHandle take that lock themselves and must not be called with it held, while FindHandle
 * relies on its caller holding it.
 */
#include "platform/msg/KernelObject.h"
#include "platform/msg/Sync.h"
#include "platform/msg/ThreadQueue.h"

#include <unordered_map>

namespace platform::detail {

namespace {

// Never destroyed: threads may still close handles while the process exits.
struct HandleTable {
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Values run 0x100, 0x104, 0x108 and so on; closing a handle does not free its value for
    // reuse.
    uintptr_t next = 0x100;
};

HandleTable& Table() {
    static auto* table = new HandleTable;
    return *table;
}

} // namespace

std::mutex& KernelLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

void KernelObject::WakeWaiters() {
    for (ThreadQueue* waiter : waiters) {
        // The lock order is the kernel lock first, then a queue's lock; taking them the other way
        // round elsewhere could deadlock.
        std::lock_guard guard(waiter->lock);
        waiter->Kick();
    }
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard guard(KernelLock());
    auto& table = Table();
    const uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    auto& objects = Table().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second;
}

} // namespace platform::detail

using namespace platform::detail;

BOOL CloseHandle(HANDLE handle) {
    // Locals are destroyed in reverse order, so this must stay declared before the guard.
    std::shared_ptr<KernelObject> object; // released outside the lock
    std::lock_guard guard(KernelLock());
    auto& objects = Table().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects.end())
        return FALSE;
    object = std::move(it->second);
    objects.erase(it);
    return TRUE;
}

namespace platform {

HANDLE ShareHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;
    {
        // The scope ends the lock before AddHandle takes it again. Both handles then refer to one
        // object, and closing one leaves the other open.
        std::lock_guard guard(KernelLock());
        object = FindHandle(handle);
    }
    return object ? AddHandle(std::move(object)) : nullptr;
}

} // namespace platform
