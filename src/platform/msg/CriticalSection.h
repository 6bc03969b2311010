#pragma once
// Critical sections: recursive locks, entered again by the thread that holds them.
#include <mutex>

struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

// The lock is ready from construction and freed with the structure; these two keep the Win32 call shape.
inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}

inline void EnterCriticalSection(CRITICAL_SECTION* section) {
    section->mutex.lock();
}
inline void LeaveCriticalSection(CRITICAL_SECTION* section) {
    section->mutex.unlock();
}
