#pragma once
// The clock that drives timers. The default is the monotonic millisecond clock; tests install a manual
// clock and advance it, which fires every timer that falls due.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t NowMs() const = 0;
    // Real time to sleep until the clock reaches `dueMs`; nothing when only an explicit advance moves it.
    virtual std::optional<std::chrono::milliseconds> SleepUntil(uint64_t dueMs) const = 0;
};

class MonotonicClock : public Clock {
public:
    uint64_t NowMs() const override;
    std::optional<std::chrono::milliseconds> SleepUntil(uint64_t dueMs) const override;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(uint64_t startMs = 0) : m_now(startMs) {}
    uint64_t NowMs() const override { return m_now.load(); }
    std::optional<std::chrono::milliseconds> SleepUntil(uint64_t) const override { return std::nullopt; }
    // Moves the time on and wakes every thread so that due timers are delivered.
    void Advance(uint64_t milliseconds);

private:
    std::atomic<uint64_t> m_now;
};

// Installs the timer clock (null restores the monotonic clock) and returns the one before. Running timers
// start their current period again on the new clock.
std::shared_ptr<Clock> SetClock(std::shared_ptr<Clock> clock);
std::shared_ptr<Clock> GetClock();

} // namespace platform
