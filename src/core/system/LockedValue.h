#pragma once
// A process-wide value that one thread sets and any thread reads: every read is a copy taken under its lock, so
// a reader never sees a value half written.
#include <mutex>
#include <utility>

template <class T>
class LockedValue {
public:
    T Get() const {
        std::lock_guard lock(m_lock);
        return m_value;
    }
    void Set(T value) {
        std::lock_guard lock(m_lock);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_lock;
    T m_value{};
};
