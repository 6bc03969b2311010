/*
 * Keeps the process-wide table that maps window handles to their object and owner thread, and runs
 * creation and destruction against it. CreateHandle adds an entry for the calling thread;
 * DestroyWindow, the destructor and ForgetWindowsOf take entries out, and a handle is valid
 * exactly as long as its entry exists. The table's lock is held only for the lookup or change
 * itself, not while a window procedure runs.
 */
#include "platform/msg/Window.h"
#include "platform/msg/Messages.h"
#include "platform/msg/Thread.h"
#include "platform/msg/ThreadQueue.h"

#include <unordered_map>

namespace platform::detail {

namespace {

// Never destroyed: windows are forgotten by threads that end while the process exits.
struct WindowTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, WindowInfo> windows;
    uintptr_t next = 0x10010;
};

WindowTable& Windows() {
    static auto* table = new WindowTable;
    return *table;
}

HWND AddWindow(WindowObject* object, DWORD owner) {
    auto& table = Windows();
    std::lock_guard guard(table.lock);
    const uintptr_t value = table.next;
    // Values only go up (0x10010, 0x10012, ...), so a stale handle cannot come to mean a newer
    // window.
    table.next += 2;
    table.windows.emplace(value, WindowInfo{object, owner});
    return reinterpret_cast<HWND>(value);
}

// Removes the handle and its timers; false when it was already gone.
bool ForgetWindow(HWND hwnd) {
    DWORD owner = 0;
    {
        auto& table = Windows();
        std::lock_guard guard(table.lock);
        auto it = table.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == table.windows.end())
            return false;
        // Copied out so that the table's lock is released before the queue's is taken; the two are
        // not held together.
        owner = it->second.owner;
        table.windows.erase(it);
    }
    if (const auto queue = FindQueue(owner)) {
        std::lock_guard guard(queue->lock);
        RemoveWindowTimers(*queue, hwnd);
    }
    return true;
}

} // namespace

std::optional<WindowInfo> FindWindowInfo(HWND hwnd) {
    auto& table = Windows();
    std::lock_guard guard(table.lock);
    auto it = table.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == table.windows.end())
        return std::nullopt;
    return it->second;
}

// Only the entries go: the objects keep their handle value, and a later ForgetWindow for it finds
// nothing and returns false.
void ForgetWindowsOf(DWORD threadId) {
    auto& table = Windows();
    std::lock_guard guard(table.lock);
    std::erase_if(table.windows, [&](const auto& entry) { return entry.second.owner == threadId; });
}

} // namespace platform::detail

namespace platform {

WindowObject::~WindowObject() {
    if (const HWND hwnd = m_hWnd.exchange(nullptr))
        detail::ForgetWindow(hwnd);
}

HWND WindowObject::CreateHandle() {
    if (const HWND hwnd = m_hWnd.load())
        return hwnd;
    const DWORD owner = detail::CurrentQueue()->threadId;
    const HWND hwnd = detail::AddWindow(this, owner);
    m_hWnd.store(hwnd);
    return hwnd;
}

} // namespace platform

BOOL IsWindow(HWND hwnd) {
    return platform::detail::FindWindowInfo(hwnd) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
    const auto window = platform::detail::FindWindowInfo(hwnd);
    if (!window || window->owner != GetCurrentThreadId())
        return FALSE;
    platform::WindowObject* object = window->object;
    object->WindowProc(WM_DESTROY, 0, 0);
    // When WM_DESTROY destroys the window again, the inner call completes the job, so WM_NCDESTROY
    // is sent once and this outer call does not touch the object afterwards.
    if (!platform::detail::ForgetWindow(hwnd))
        return TRUE; // destroyed again from inside WM_DESTROY
    object->m_hWnd.store(nullptr);
    object->WindowProc(WM_NCDESTROY, 0, 0);
    return TRUE;
}
