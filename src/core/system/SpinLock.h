#pragma once
// A 32-bit spin lock for tiny critical sections shared by short-lived lookup threads: taken by exchanging 1,
// yielding the processor between attempts, released by exchanging 0.
#include <atomic>
#include <thread>

class SpinLock {
public:
    void lock() {
        while (m_flag.exchange(1, std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
    void unlock() { m_flag.exchange(0, std::memory_order_release); }

private:
    std::atomic<int> m_flag{0};
};
