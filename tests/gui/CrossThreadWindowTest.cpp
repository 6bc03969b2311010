#include "platform/gui/window/Wnd.h"
#include "platform/msg/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records the thread each geometry and visibility change ran on.
class ProbeWindow : public CWnd {
public:
    explicit ProbeWindow(std::vector<DWORD>& threads) {
        for (UINT message : {WM_MOVE, WM_SIZE, WM_SHOWWINDOW, WM_SETTEXT})
            m_map.On(message, [&threads, message, this](WPARAM wParam, LPARAM lParam) {
                threads.push_back(GetCurrentThreadId());
                return message == WM_SETTEXT ? DefWindowProc(message, wParam, lParam) : 0;
            });
    }
    ~ProbeWindow() override { DestroyWindow(); }
};

void PumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// One round of the handle calls the worker makes; returns how many reported success.
int HammerOnce(HWND hwnd, int i) {
    int succeeded = 0;
    succeeded += SetWindowPos(hwnd, HWND_TOP, i % 50, i % 40, 100 + i % 9, 80, SWP_NOZORDER) ? 1 : 0;
    succeeded += MoveWindow(hwnd, i % 30, i % 20, 120, 90 + i % 5, TRUE) ? 1 : 0;
    ShowWindow(hwnd, i % 2 ? SW_SHOW : SW_HIDE); // answers the earlier visibility, not success
    succeeded += SetTimer(hwnd, 7, 1000, nullptr) != 0 ? 1 : 0;
    RECT rect{};
    succeeded += GetWindowRect(hwnd, &rect) ? 1 : 0;
    succeeded += SetWindowTextW(hwnd, L"移动") ? 1 : 0;
    succeeded += InvalidateRect(hwnd, nullptr, TRUE) ? 1 : 0;
    return succeeded;
}

// A worker keeps moving, showing and retitling a window by its handle while the UI thread destroys and deletes
// the window object. Every change runs on the UI thread; once the window is gone every call fails cleanly and
// nothing touches the deleted object (the sanitizer builds run this too).
TEST(CrossThreadWindowTest, WorkerCallsByHandleWhileTheOwnerDestroysTheWindow) {
    const DWORD uiThread = GetCurrentThreadId();
    for (int round = 0; round < 20; ++round) {
        std::vector<DWORD> threads;
        auto* window = new ProbeWindow(threads);
        ASSERT_TRUE(window->CreateEx(0, L"Probe", L"", WS_VISIBLE, MakeRect(0, 0, 100, 80), nullptr, 0));
        const HWND hwnd = window->m_hWnd;

        std::atomic<int> rounds{0};
        std::atomic<bool> gone{false};
        std::atomic<bool> finished{false};
        int failedAfterGone = 0;
        int succeededAfterGone = 0;
        std::thread worker([&] {
            for (int i = 0, afterGone = 0; afterGone < 50; ++i) {
                const bool wasGone = gone.load();
                const int succeeded = HammerOnce(hwnd, i);
                if (wasGone) {
                    ++afterGone;
                    succeededAfterGone += succeeded;
                    failedAfterGone += ShowWindow(hwnd, SW_SHOW) == FALSE ? 1 : 0;
                } else {
                    ++rounds;
                }
            }
            finished = true;
        });
        // Destroy at a different point of the worker's stream each round, often with a call in flight.
        PumpUntil([&] { return rounds.load() >= 5 + round * 3; });
        delete window;
        gone = true;
        PumpUntil([&] { return finished.load(); });
        worker.join();

        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(succeededAfterGone, 0);
        EXPECT_EQ(failedAfterGone, 50);
        EXPECT_GE(threads.size(), 5u);
        for (DWORD thread : threads)
            ASSERT_EQ(thread, uiThread) << "a window change ran off the window's thread";
    }
}

// A call from the owner thread itself runs at once; a handle that never was a window fails the same way.
TEST(CrossThreadWindowTest, OwnerCallsRunDirectlyAndUnknownHandlesFail) {
    std::vector<DWORD> threads;
    ProbeWindow window(threads);
    ASSERT_TRUE(window.CreateEx(0, L"Probe", L"", 0, MakeRect(0, 0, 100, 80), nullptr, 0));
    EXPECT_TRUE(MoveWindow(window.m_hWnd, 10, 20, 30, 40, TRUE));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window.m_hWnd, &rect));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 60);
    const HWND never = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFFFFF0));
    EXPECT_EQ(HammerOnce(never, 0), 0);
    EXPECT_FALSE(ShowWindow(never, SW_SHOW));
}

} // namespace
