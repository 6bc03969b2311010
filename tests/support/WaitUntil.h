#pragma once
// Waiting for a state in tests: polls a condition until it holds or a limit runs out. The limit is generous
// (a loaded 2-core machine is slow); a test that waits for a state never waits for a fixed time instead.
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// True as soon as `condition` holds; false when it still does not hold after `limit`.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testsupport
