#pragma once
// A fixture for tests of waits and timers: the message layer's clock moves only when the test advances it, and
// the calling thread's queue starts and ends empty.
#include "RecordingWindow.h"
#include "platform/msg/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

class ManualClockTest : public ::testing::Test {
protected:
    explicit ManualClockTest(uint64_t startMs = 0) : m_clock(std::make_shared<platform::ManualClock>(startMs)) {}

    void SetUp() override {
        DrainQueue();
        m_previousClock = platform::SetClock(m_clock);
    }
    void TearDown() override {
        platform::SetClock(m_previousClock);
        DrainQueue();
    }

    std::shared_ptr<platform::ManualClock> m_clock;
    std::shared_ptr<platform::Clock> m_previousClock;
};
