#pragma once
// One message queue per thread, created the first time the thread uses it (PeekMessage, GetMessage, a
// window handle, a timer, MsgWaitForMultipleObjects). Posted messages of one sender arrive in order.
#include "platform/msg/Messages.h"
#include "platform/msg/Win32Types.h"

// Queues the message on the owner thread of `hwnd` (on the calling thread for a null hwnd). FALSE for a
// window that does not exist (any payload then stays with the sender).
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message without window; FALSE when the thread has no message queue.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window procedure on the owner thread and returns its result: directly when called there, else
// the call waits until the owner pumps or waits for input. 0 for a window that does not exist or whose
// owner thread ends first.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Waits for a message; FALSE for WM_QUIT, -1 for a filter window that does not exist, else TRUE.
// filterWindow: null for every message of the thread, (HWND)-1 for thread messages only, else one window.
// A range of 0..0 takes every message number.
BOOL GetMessageW(MSG* msg, HWND filterWindow, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND filterWindow, UINT filterMin, UINT filterMax, UINT removeFlags);
// Calls the window procedure of msg->hwnd (or the timer procedure of a WM_TIMER); thread messages have no
// window and are not dispatched.
LRESULT DispatchMessageW(const MSG* msg);
// Keyboard translation has no counterpart here; kept so message loops read as usual.
inline BOOL TranslateMessage(const MSG*) {
    return FALSE;
}
// Makes the calling thread's queue return WM_QUIT (wParam = exitCode) once no posted message is left.
void PostQuitMessage(int exitCode);

inline BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(hwnd, message, wParam, lParam);
}
inline BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageW(threadId, message, wParam, lParam);
}
inline LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(hwnd, message, wParam, lParam);
}
inline BOOL GetMessage(MSG* msg, HWND filterWindow, UINT filterMin, UINT filterMax) {
    return GetMessageW(msg, filterWindow, filterMin, filterMax);
}
inline BOOL PeekMessage(MSG* msg, HWND filterWindow, UINT filterMin, UINT filterMax, UINT removeFlags) {
    return PeekMessageW(msg, filterWindow, filterMin, filterMax, removeFlags);
}
inline LRESULT DispatchMessage(const MSG* msg) {
    return DispatchMessageW(msg);
}
