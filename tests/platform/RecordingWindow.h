#pragma once
// A window whose procedure records every call with the thread it ran on; an optional hook answers calls.
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Thread.h"
#include "platform/msg/Window.h"

#include <functional>
#include <vector>

struct WindowCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD threadId;
};

class RecordingWindow : public platform::WindowObject {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        calls.push_back({message, wParam, lParam, GetCurrentThreadId()});
        return hook ? hook(message, wParam, lParam) : 0;
    }

    std::function<LRESULT(UINT, WPARAM, LPARAM)> hook;
    std::vector<WindowCall> calls; // read by the owner thread only
};

// Empties the calling thread's queue so that one test's leftovers never reach the next.
inline void DrainQueue() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}
