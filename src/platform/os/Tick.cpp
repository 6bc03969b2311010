/*
 * Gives milliseconds from a clock that wall-time changes do not move, and a sleep that outlasts
 * signals.
 */
#include "platform/os/Tick.h"

#include <time.h>

uint64_t GetTickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t GetTickCount() {
    return static_cast<uint32_t>(GetTickCount64());
}

void Sleep(uint32_t milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the remaining time back into ts, so each retry sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}
