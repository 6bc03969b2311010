/*
 * Follows one thread from suspended creation through resume, exit and closed handle, checking the
 * wait results, exit code and resume counts on the way.
 */
#include "platform/msg/Thread.h"
#include "platform/msg/Sync.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace {

struct Probe {
    DWORD threadId = 0;
    // Stays 0 when the attributes cannot be read, which fails the size check.
    size_t stackSize = 0;
};

DWORD ProbeThread(void* parameter) {
    auto* probe = static_cast<Probe*>(parameter);
    probe->threadId = GetCurrentThreadId();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &probe->stackSize);
        pthread_attr_destroy(&attr);
    }
    return 7;
}

TEST(Thread, SuspendedStartRunsOnlyAfterResume) {
    constexpr SIZE_T kStack = 2 * 1024 * 1024;
    // The thread writes into this local, so the test has to wait for its end before returning.
    Probe probe;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, kStack, ProbeThread, &probe, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());

    // The body returns at once when it runs, so a thread that has not ended has not run.
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    // The result is the suspend count before the call: 1 means this call set the thread going. An
    // ended thread gives 0, and a closed handle gives -1.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(probe.threadId, id);
    EXPECT_GE(probe.stackSize, kStack);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
    EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
}

} // namespace
