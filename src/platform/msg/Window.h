#pragma once
// Window handles. A window object is owned by the thread that created its handle; its procedure runs only
// on that thread (DispatchMessage, or SendMessage which brings calls from other threads over).
#include "platform/msg/Win32Types.h"

#include <atomic>
#include <functional>

// Only the owner thread may destroy a window: WM_DESTROY while the handle is still valid, then the handle is
// released (its timers killed) and WM_NCDESTROY is the last call of the procedure.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

namespace platform {

// Runs `task` on the thread that owns the window: directly when called there, else the call waits while that
// thread runs it (as SendMessage does). FALSE, and the task not run, when the window is gone or its thread ends
// first. This is how other threads reach a window: they hold only its handle, and whatever the task looks up
// from the handle is looked up on the owner thread, where the window cannot go away meanwhile.
BOOL CallOnWindowThread(HWND hwnd, const std::function<void()>& task);

class WindowObject {
public:
    WindowObject() = default;
    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;
    // Forgets the handle without calling the procedure (the derived part is already gone); owners that want
    // WM_DESTROY call DestroyWindow first.
    virtual ~WindowObject();

    // Gives the object a new handle owned by the calling thread (and creates that thread's message queue).
    // Returns the existing handle when it has one.
    HWND CreateHandle();
    HWND GetHandle() const { return m_hWnd.load(); }

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    friend BOOL(::DestroyWindow)(HWND);
    std::atomic<HWND> m_hWnd{nullptr};
};

} // namespace platform
