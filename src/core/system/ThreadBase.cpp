#include "core/system/ThreadBase.h"

#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Thread.h"
#include "platform/os/Tick.h"

#include <algorithm>
#include <cstdint>
#include <openssl/crypto.h>

namespace {

// QS_ALLINPUT with QS_TOUCH and QS_POINTER.
constexpr DWORD kWaitStopWakeMask = 0x1CFF;

} // namespace

WaitObject::WaitObject() : m_hEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

WaitObject::~WaitObject() {
    if (m_hEvent != nullptr)
        CloseHandle(m_hEvent);
}

ThreadBase::ThreadBase() : m_hEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

ThreadBase::~ThreadBase() {
    ThreadBase::Stop(INFINITE);
    if (m_hEvent != nullptr)
        CloseHandle(m_hEvent);
}

bool ThreadBase::StartThread(HANDLE& startedEvent, DWORD startWaitMs) {
    if (m_hThread.load() != nullptr)
        return true;
    startedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_bStop = 0;
    HANDLE thread = CreateThread(nullptr, kStackSize, &ThreadBase::ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr) {
        // Waiting for a thread that never came would hang the caller.
        CloseHandle(startedEvent);
        startedEvent = nullptr;
        return false;
    }
    m_hThread = thread;
    ResumeThread(thread);
    WaitForSingleObject(startedEvent, startWaitMs);
    ScopedLock guard(this);
    CloseHandle(startedEvent);
    startedEvent = nullptr;
    return true;
}

void ThreadBase::SignalStarted(HANDLE& startedEvent) {
    ScopedLock guard(this);
    if (startedEvent != nullptr)
        SetEvent(startedEvent);
}

DWORD ThreadBase::ThreadProc(void* object) {
    auto* self = static_cast<ThreadBase*>(object);
    if (self == nullptr)
        return 0;
    self->m_dwThreadId = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // creates this thread's message queue
    self->Run();
    // OpenSSL keeps state per thread (libcurl's transfers and the digests make it). Freed here, it is gone before
    // anyone sees this thread end; left to the thread's exit, it would be freed after the owner's wait, maybe
    // while the process's exit is tearing OpenSSL down.
    OPENSSL_thread_stop();
    HANDLE handle = nullptr;
    {
        // After this block the object is not touched again: an owner that finds the handle null may
        // destroy it at once, and an owner already waiting holds a handle of its own.
        std::lock_guard guard(self->m_handleLock);
        handle = self->m_hThread.exchange(nullptr);
        self->m_dwThreadId = 0;
    }
    if (handle != nullptr)
        CloseHandle(handle);
    return 0;
}

HANDLE ThreadBase::ShareThreadHandle() {
    std::lock_guard guard(m_handleLock);
    HANDLE thread = m_hThread.load();
    return thread != nullptr ? platform::ShareHandle(thread) : nullptr;
}

bool ThreadBase::Stop(DWORD milliseconds) {
    if (m_hThread.load() == nullptr) {
        // The thread clears the handle inside m_handleLock; passing through the lock makes sure it has left that
        // block, so an owner may destroy the object as soon as this returns.
        std::lock_guard guard(m_handleLock);
        return true;
    }
    m_bStop = 1;
    SetEvent(m_hEvent);
    HANDLE thread = ShareThreadHandle();
    if (thread == nullptr)
        return true;
    const DWORD result = WaitForSingleObject(thread, milliseconds);
    CloseHandle(thread);
    return result == WAIT_OBJECT_0;
}

bool ThreadBase::WaitStop(int milliseconds) {
    const uint32_t start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                break;
            DispatchMessageW(&msg);
        }
        DWORD remaining = INFINITE;
        if (milliseconds != -1) {
            const int64_t elapsed = GetTickCount() - start;
            remaining = static_cast<DWORD>(std::max<int64_t>(0, milliseconds - elapsed));
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &m_hEvent, FALSE, remaining, kWaitStopWakeMask);
        if (result == WAIT_OBJECT_0)
            return true;
        // WAIT_FAILED as well: looping on a wait that cannot succeed would spin for ever.
        if (result == WAIT_TIMEOUT || result == WAIT_FAILED)
            return false;
    }
}
