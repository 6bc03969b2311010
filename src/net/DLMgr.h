#pragma once
// An owner's download queue: hands the owner's tasks one at a time, in order, to the download engine and
// delivers each transfer's notifications to the task's callbacks, one at a time and in order, on the thread that
// reports them (the transfer's worker). A task queued while none runs starts at once on the caller's thread; the
// next queued one starts on the thread that delivered the end of the one before. The queue's own thread runs
// the running task's timer callback every 100 ms. The engine follows redirect pages and writes the file in one
// step; the finished task carries the file's path and, unless the task asked for none, its MD5.
#include "net/DownloadAgent.h"
#include "net/DownloadQueueTypes.h"
#include "net/HttpClientOptions.h"

#include "core/system/ThreadBase.h"
#include "platform/msg/Win32Types.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

class DLMgr {
public:
    // Thread messages of the queue's thread: ready (signals the start), stop (ends the loop). Owners may post
    // stop and wait for the thread handle, and WM_TIMER to have the current task's timer callback run at once.
    static constexpr UINT kMsgReady = 0x5F4;
    static constexpr UINT kMsgStop = 0x5F5;
    // `name` is a label only. Refreshes the engine's options from the settings values; the thread is not started.
    explicit DLMgr(std::string name, const HttpOptionSettings& settings = CurrentHttpOptionSettings());
    // Stops the thread.
    ~DLMgr();
    DLMgr(const DLMgr&) = delete;
    DLMgr& operator=(const DLMgr&) = delete;

    // Starts the thread and returns once it runs; nothing when it runs already.
    void Start();
    // Appends a copy of the task, and starts it when no task runs; dropped without notice while the thread does
    // not run. Any thread, the task's callbacks included (a callback must not stop or delete the queue).
    void QueueTask(const TaskInfoD& task);
    // Appends the tasks in their order in one step (no other caller's task comes between them), and starts the
    // first when no task runs.
    void QueueTasks(std::vector<TaskInfoD> tasks);
    // Ends the thread and waits for it, then DeleteAttachedObjects. Queued tasks are abandoned and the running
    // transfer of this queue is cancelled; other owners' transfers and the engine's workers go on (the engine is
    // shared, so one owner stopping does not retire the workers of the others). No callback runs after it.
    void StopThread();
    // Lets go of what the queue holds for its owner: the queued tasks are dropped and the agent's transfer is
    // ended in the engine. While the thread runs, that transfer then finishes with 269 as usual; once it has
    // stopped, the agent is reset and nothing more is delivered. Any thread.
    void DeleteAttachedObjects();
    std::wstring GetLastResultText() const;

    // The agent's notify function: hands the notification to the running task's callback at once, on the
    // reporting thread (no list is kept, so nothing waits to be popped by the queue's thread).
    static void QueueNotify(NotifyD* notification, void* host);

    DWORD GetThreadId() const { return m_threadId; }
    HANDLE GetThreadHandle() const { return m_thread; }
    const std::string& Name() const { return m_name; }

    // The result of the last finished task that reached a callback; owners may store a code themselves.
    std::atomic<int> m_lastResult{0};

private:
    static DWORD ThreadProc(void* host);
    void ThreadLoop();
    // Starts the first queued task when none runs; on the calling thread.
    void StartNextTask();
    void Deliver(NotifyD& notification);
    // Calls the running task's callback for one notification; under the callback lock.
    void OnNotify(NotifyD& notification);
    void OnTimerTick();
    // Sets the timer while tasks keep starting, kills it once they stop. On the queue's thread.
    void KeepTicking();
    // Forgets the running task and its transfer; the queue's thread is not running.
    void ClearTransfer();
    // Closes the handle of a thread that ended by itself (stop posted by an owner).
    void ReapEndedThread();
    // The task's target file: folder + fileName, made absolute as the transfer makes it.
    static std::wstring TargetOf(const TaskInfoD& task);

    std::atomic<DWORD> m_threadId{0}; // changed under m_lock
    HANDLE m_thread = nullptr;
    UINT_PTR m_timerId = 0; // the queue thread's own
    DownloadAgent m_agent;
    // One callback at a time: the timer's on the queue thread, the notifications' on a worker. Taken before
    // m_lock; m_current changes only under both.
    std::mutex m_callbackLock;
    std::mutex m_lock;
    TaskInfoD m_current;
    bool m_running = false;          // m_current started and its end not yet delivered
    uint64_t m_starts = 0;           // tasks started so far
    bool m_startedSinceTick = false; // a task started since the queue thread last looked
    bool m_tickerAwake = false;      // the queue thread keeps its timer, or was told to set it
    std::list<TaskInfoD> m_tasks;
    HANDLE m_ready = nullptr;
    HANDLE m_wake = nullptr; // set when the queue thread must set its timer
    std::mutex m_lifeLock;   // serialises Start and StopThread
    std::string m_name;
};

// Lets another thread end the synchronous downloads of one owner (the game check's stop): once Cancel has run,
// the transfer in progress ends with 269 and every later download through this canceller fails at once with 269.
class DownloadCanceller {
public:
    void Cancel();
    bool Cancelled() const;
    // One transfer through the global engine, tagged so that Cancel can end it; maxBytes bounds the file (0: the
    // download ceiling).
    int DownloadFile(const std::string& url, const std::wstring& targetPath, int64_t maxBytes = 0);

private:
    mutable std::mutex m_lock; // orders a transfer's start against Cancel, so none starts after it
    bool m_cancelled = false;
};

// Downloads one URL into one file on the calling thread (the engine follows redirect pages). 257 for an empty
// URL, 256 when the engine call throws, otherwise the engine's result. The target is replaced only by the file
// at the end of the pages; on failure it is as it was. With a canceller, its Cancel ends the download (269).
// maxBytes bounds the file (0: the download ceiling).
int DownloadUrlToFile(const std::string& url, const std::wstring& targetPath, DownloadCanceller* canceller = nullptr,
                      int64_t maxBytes = 0);
