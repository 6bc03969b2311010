/*
 * Runs detached pthreads behind reference-counted kernel objects. CreateThread passes a
 * heap-allocated reference to ThreadMain, which waits out a suspended start, adopts the id chosen
 * by the creator, runs the start routine, closes the thread's message queue and then signals the
 * object. Suspend count, exit code and ended flag are shared under the kernel lock. Threads
 * started elsewhere get an id on their first GetCurrentThreadId.
 */
#include "platform/msg/Thread.h"
#include "platform/msg/KernelObject.h"
#include "platform/msg/ThreadQueue.h"

#include <atomic>
#include <condition_variable>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

namespace platform::detail {

namespace {

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

class ThreadObject : public KernelObject {
public:
    bool IsSignalled() const override { return ended; }

    // Guarded by the kernel lock.
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD suspendCount = 0;
    std::condition_variable resumed;

    DWORD id = 0;
    LPTHREAD_START_ROUTINE start = nullptr;
    void* parameter = nullptr;
};

void* ThreadMain(void* arg) {
    auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(arg);
    // This reference keeps the object alive until the thread ends, even if its handles are closed
    // earlier.
    const std::shared_ptr<ThreadObject> thread = std::move(*holder);
    delete holder;
    {
        std::unique_lock lock(KernelLock());
        // The predicate covers a resume that came before the wait began, as well as spurious
        // wake-ups.
        thread->resumed.wait(lock, [&] { return thread->suspendCount == 0; });
    }
    // Must come before the start routine, or GetCurrentThreadId there would draw an id other than
    // the one CreateThread reports.
    SetCurrentThreadId(thread->id);
    const DWORD exitCode = thread->start(thread->parameter);
    // The queue is closed before the handle is signalled: whoever waited for the end finds no half-dead queue.
    EndCurrentThread();
    std::lock_guard guard(KernelLock());
    thread->exitCode = exitCode;
    thread->ended = true;
    thread->WakeWaiters();
    return nullptr;
}

// Raises the request to the pthread minimum, then rounds up to whole pages: with 4096-byte pages
// and a minimum of 16384, 20000 becomes 5 pages, 20480 bytes.
size_t StackSizeFor(SIZE_T requested) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const auto minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    const size_t size = requested < minimum ? minimum : requested;
    return (size + page - 1) / page * page;
}

} // namespace

DWORD NewThreadId() {
    return g_nextThreadId.fetch_add(1);
}

void SetCurrentThreadId(DWORD id) {
    t_threadId = id;
}

} // namespace platform::detail

using namespace platform::detail;

DWORD GetCurrentThreadId() {
    if (t_threadId == 0)
        t_threadId = NewThreadId();
    return t_threadId;
}

HANDLE CreateThread(void*, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
    if (start == nullptr)
        return nullptr;
    auto thread = std::make_shared<ThreadObject>();
    thread->id = NewThreadId();
    thread->start = start;
    thread->parameter = parameter;
    thread->suspendCount = (flags & CREATE_SUSPENDED) != 0 ? 1 : 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attr, StackSizeFor(stackSize));
    auto* holder = new std::shared_ptr<ThreadObject>(thread);
    pthread_t id;
    const int error = pthread_create(&id, &attr, ThreadMain, holder);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        // ThreadMain never ran, so the holder still belongs to the creator.
        delete holder;
        return nullptr;
    }
    if (threadId != nullptr)
        *threadId = thread->id;
    return AddHandle(std::move(thread));
}

DWORD ResumeThread(HANDLE handle) {
    std::lock_guard guard(KernelLock());
    auto thread = FindHandleOf<ThreadObject>(handle);
    if (!thread)
        return static_cast<DWORD>(-1);
    const DWORD previous = thread->suspendCount;
    // Only the step from 1 to 0 wakes the thread; a count of 0 stays 0 instead of wrapping.
    if (previous > 0 && --thread->suspendCount == 0)
        thread->resumed.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    std::lock_guard guard(KernelLock());
    auto thread = FindHandleOf<ThreadObject>(handle);
    if (!thread || exitCode == nullptr)
        return FALSE;
    *exitCode = thread->exitCode;
    return TRUE;
}
