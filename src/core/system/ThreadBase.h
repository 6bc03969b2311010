#pragma once
// The objects that carry the launcher's long-lived worker threads: a critical section (SyncObject and its
// guard ScopedLock), a one-shot completion (WaitObject) and a worker thread with its wake-up/stop event and
// stop flag (ThreadBase). A worker always has a message queue, so owners can post it thread messages.
#include "platform/msg/CriticalSection.h"
#include "platform/msg/Win32Types.h"

#include <atomic>
#include <mutex>

class SyncObject {
public:
    SyncObject() { InitializeCriticalSection(&m_cs); }
    virtual ~SyncObject() { DeleteCriticalSection(&m_cs); }
    SyncObject(const SyncObject&) = delete;
    SyncObject& operator=(const SyncObject&) = delete;

    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class ScopedLock {
public:
    explicit ScopedLock(SyncObject* object) : m_object(object) { m_object->Lock(); }
    ~ScopedLock() { m_object->Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    SyncObject* m_object;
};

// One thread stores m_nResult and signals m_hEvent (auto-reset); the waiting thread blocks on the event and
// then reads the result.
class WaitObject {
public:
    WaitObject();
    virtual ~WaitObject();
    WaitObject(const WaitObject&) = delete;
    WaitObject& operator=(const WaitObject&) = delete;

    int m_nResult = 0;
    HANDLE m_hEvent = nullptr;
};

// A SyncObject that owns one worker thread. Subclasses implement Run (it returns nothing: no caller uses a
// result) and the thread is started with StartThread; Run signals the started event first, then works until the
// stop flag or the event asks it to end. The object must outlive its thread: the destructor stops the thread and
// waits for it.
class ThreadBase : public SyncObject {
public:
    ThreadBase();
    ~ThreadBase() override;

    // Sets the stop flag, signals the event and waits up to `milliseconds` (INFINITE allowed) for the thread
    // to end. True when no thread runs any more.
    virtual bool Stop(DWORD milliseconds);
    // Waits for the event while dispatching the calling thread's messages; -1 means no time limit.
    // True when the event was signalled (and so consumed), false on time-out.
    bool WaitStop(int milliseconds);

    // The thread start routine; `object` is the ThreadBase.
    static DWORD ThreadProc(void* object);

    // The start protocol: nothing (true, `startedEvent` untouched) when a thread handle is held; else creates
    // `startedEvent` (auto-reset), clears the stop flag, creates the thread suspended with a 2 MiB stack running
    // ThreadProc, resumes it and waits until Run signalled `startedEvent`, which is then closed and cleared.
    // False when the thread cannot be created. Subclasses start themselves with it; it is public because the
    // check dialog starts its worker from outside with the worker's own started event, in exactly these steps.
    // With a bound, the wait ends after `startWaitMs` even when Run has not signalled yet (the thread runs on);
    // the event is then closed and cleared under the object's lock, so a Run that signals it takes that lock
    // too (SignalStarted) and finds it cleared instead of closed.
    bool StartThread(HANDLE& startedEvent, DWORD startWaitMs = INFINITE);
    // Signals the started event, if still set, under the object's lock (for starts with a bound).
    void SignalStarted(HANDLE& startedEvent);
    // True from a start until Run has returned (a thread handle is held): the check dialog asks it before it
    // starts the worker or decides how to close.
    bool IsRunning() const { return m_hThread.load() != nullptr; }

    static constexpr SIZE_T kStackSize = 2 * 1024 * 1024;

protected:
    virtual void Run() = 0;

    HANDLE m_hEvent = nullptr;              // auto-reset wake-up and stop signal
    std::atomic<int> m_bStop{0};            // 1 once the thread is asked to end
    std::atomic<HANDLE> m_hThread{nullptr}; // null when no thread runs
    std::atomic<DWORD> m_dwThreadId{0};     // written by the thread itself; 0 when no thread runs

private:
    // A handle of our own to the running thread (null when none), taken under m_handleLock so that the
    // thread cannot close the object's handle between the look and the wait.
    HANDLE ShareThreadHandle();

    std::mutex m_handleLock;
};
