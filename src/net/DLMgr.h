#pragma once
// An owner's download queue: a thread with its own message loop that hands the owner's tasks one at a time,
// in order, to the download engine and delivers the transfer's notifications to the task's callbacks on that
// thread. The engine follows redirect pages and writes the file in one step; the finished task carries the
// file's path and its MD5.
#include "net/DownloadAgent.h"
#include "net/DownloadQueueTypes.h"
#include "net/HttpClientOptions.h"

#include "core/system/ThreadBase.h"
#include "platform/msg/Win32Types.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>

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
    // Appends a copy of the task; dropped without notice while the thread does not run. Any thread.
    void QueueTask(const TaskInfoD& task);
    // Ends the thread and waits for it, then DeleteAttachedObjects. Queued tasks are abandoned and the running
    // transfer of this queue is cancelled; other owners' transfers and the engine's workers go on (the engine is
    // shared, so one owner stopping does not retire the workers of the others).
    void StopThread();
    // Lets go of what the queue holds for its owner: the queued tasks are dropped and the agent's transfer is
    // ended in the engine. While the thread runs, that transfer then finishes with 269 on the thread as usual;
    // once it has stopped, the agent is reset and pending notifications are dropped as well. Any thread.
    void DeleteAttachedObjects();
    std::wstring GetLastResultText() const;

    // The agent's notify function: keeps the notification for the queue's thread while it runs.
    static void QueueNotify(NotifyD* notification, void* host);

    DWORD GetThreadId() const { return m_threadId; }
    HANDLE GetThreadHandle() const { return m_thread; }
    const std::string& Name() const { return m_name; }

    // The result of the last finished task that reached a callback; owners may store a code themselves.
    std::atomic<int> m_lastResult{0};

private:
    static DWORD ThreadProc(void* host);
    void ThreadLoop();
    void StartNextTask();
    bool PopNotify(NotifyD& notification);
    void OnNotify(NotifyD& notification);
    void ClearTransfer();
    void WaitForWork();
    // Closes the handle of a thread that ended by itself (stop posted by an owner).
    void ReapEndedThread();
    // The task's target file: folder + fileName, made absolute as the transfer makes it.
    static std::wstring TargetOf(const TaskInfoD& task);
    // Ends the current task with a result that no transfer reported (the engine refused it).
    void FailCurrentTask(int result);

    std::atomic<DWORD> m_threadId{0};
    HANDLE m_thread = nullptr;
    UINT_PTR m_timerId = 0;
    DownloadAgent m_agent;
    TaskInfoD m_current;
    SyncObject m_queueLock;
    SyncObject m_notifyLock;
    std::list<TaskInfoD> m_tasks;
    std::list<NotifyD> m_notifications;
    HANDLE m_ready = nullptr;
    HANDLE m_wake = nullptr; // set when a task or a notification arrives
    std::mutex m_lifeLock;   // serialises Start and StopThread
    std::string m_name;
};

// Lets another thread end the synchronous downloads of one owner (the game check's stop): once Cancel has run,
// the transfer in progress ends with 269 and every later download through this canceller fails at once with 269.
class DownloadCanceller {
public:
    void Cancel();
    bool Cancelled() const;
    // One transfer through the global engine, tagged so that Cancel can end it.
    int DownloadFile(const std::string& url, const std::wstring& targetPath);

private:
    mutable std::mutex m_lock; // orders a transfer's start against Cancel, so none starts after it
    bool m_cancelled = false;
};

// Downloads one URL into one file on the calling thread (the engine follows redirect pages). 257 for an empty
// URL, 256 when the engine call throws, otherwise the engine's result. The target is replaced only by the file
// at the end of the pages; on failure it is as it was. With a canceller, its Cancel ends the download (269).
int DownloadUrlToFile(const std::string& url, const std::wstring& targetPath, DownloadCanceller* canceller = nullptr);
