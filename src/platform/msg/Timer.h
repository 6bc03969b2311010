#pragma once
// Timers: WM_TIMER is delivered through the queue of the window's owner thread (or of the thread that set a
// windowless timer) when the timer clock reaches the due time, at most one pending per timer.
#include "platform/msg/Win32Types.h"

using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR timerId, DWORD time);

// Shortest period; shorter ones are raised to it.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;

// With a window: sets or replaces the window's timer `timerId` and returns it (0 for a window that does not
// exist). Without a window: a thread timer of the calling thread; `timerId` names one to replace, else a new
// id is returned. A timer procedure, when given, is called by DispatchMessage instead of the window procedure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR timerId, UINT elapse, TIMERPROC timerProc);
BOOL KillTimer(HWND hwnd, UINT_PTR timerId);
