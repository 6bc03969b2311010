#pragma once
// Threads on pthreads with the Win32 start shape: a given stack size, optional suspended start, a handle that
// is signalled when the thread has ended, and an exit code.
#include "platform/msg/Win32Types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

// stackSize 0 takes the default stack. Returns null when the thread cannot be created.
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId);
// Returns the suspend count before the call (0 for a running thread), or (DWORD)-1 for a bad handle.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// A process-wide id of the calling thread, never 0 and never reused.
DWORD GetCurrentThreadId();
