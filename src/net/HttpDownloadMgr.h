#pragma once
// The one download engine of the process: a first-in first-out task queue run by a pool of worker threads
// (one transfer each) that turn their transfer's events into the task's callback, complete synchronous waits and
// keep progress maps that other threads can read; a manager thread keeps the pool and finishes tasks dropped from
// the queue.
#include "core/system/ThreadBase.h"
#include "net/DownloadTask.h"
#include "net/HttpClientOptions.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class DownloadThread;

// Bytes received per task, and the task of each URL, for readers on other threads.
class DownloadProgressMaps {
public:
    struct Entry {
        int64_t received = 0;
        int64_t size = 0;
    };

    // Creates the task's entry (an existing entry keeps its size) and maps the URL to the task.
    void SetFileSize(int taskId, const std::string& url, int64_t size);
    // Stores the received bytes, never more than a known size.
    void SetReceived(int taskId, int64_t received);
    // Drops the task's entry and the first URL that maps to it.
    void Remove(int taskId);
    // Received bytes of the task that the URL maps to; 0 when none.
    int64_t ReceivedForUrl(const std::string& url);
    std::optional<Entry> EntryOf(int taskId);

private:
    std::map<int, Entry> m_perTask;
    std::map<std::string, int> m_perUrl;
    std::mutex m_lock;
};

class HttpDownloadMgr : public ThreadBase {
public:
    HttpDownloadMgr();
    // Stops the manager thread and the workers (running transfers are cancelled).
    ~HttpDownloadMgr() override;

    // Downloads one URL into one file and returns the result code (0 success); 257 at once for a null argument.
    // maxBytes bounds the file (0: the options' ceiling).
    int DownloadFile(const char* url, const wchar_t* targetPath, int64_t maxBytes = 0);
    // Queues a download whose events reach `callback` on the worker thread of its transfer (one task's events in
    // order, never two at once) and returns 0 without waiting; for a null argument the callback gets (kind 3, 257)
    // at once on the calling thread and 257 is returned.
    int DownloadFileAsync(const char* url, const wchar_t* targetPath, DownloadCallback callback, intptr_t userValue,
                          int64_t maxBytes = 0, bool hashBody = true);
    // Retires every worker after its running transfer; queued tasks stay and are taken by new workers.
    void CancelAll();
    // Drops the queued tasks with this callback and user value and ends their running transfer; each of them
    // finishes once with 269, on the manager thread, so waiting callers return. The other tasks and the
    // workers are left alone. Lets one owner stop without touching other owners' downloads.
    void CancelTasksOf(DownloadCallback callback, intptr_t userValue);
    int RunTaskAndWait(const std::string& url, const std::wstring& targetPath,
                       std::shared_ptr<WaitObjectEx> completion, int64_t maxBytes = 0);
    // Queues a task; with `wait` blocks until it finishes and returns its result, else returns 0.
    int AddTask(DownloadTaskRecord record, bool wait);
    // Appends one event for the manager thread; the sink of every worker.
    void QueueEvent(DownloadEventData& event);

    HttpClientOptions GetOptions();
    void SetOptions(const HttpClientOptions& options);
    DownloadProgressMaps& ProgressMaps() { return m_progress; }

protected:
    void Run() override;

private:
    friend class DownloadThread;

    bool Start();
    bool PopEvent(DownloadEventData& event);
    bool PopTask(DownloadTaskRecord& task);
    void DispatchEvent(DownloadEventData& event);
    void OnManagerEvent(int code);
    void OnClientEvent(DownloadEventData& event);
    void FinishTask(DownloadTaskRecord& task, int code);
    // Completes a synchronous wait for the task (the first result stays).
    static void ReleaseWaiter(DownloadTaskRecord& task, int code);
    // One pass of the pool rules; returns how long the manager may sleep before the next pass is due
    // (0: at once, INFINITE: only when woken).
    DWORD MaintainWorkers();
    void ParkRunningWorker();
    // False when a worker was due and its thread could not be created.
    bool StartWorker();
    void WakeManager();
    // Idle workers wait on their events; a queued task wakes one of them. False when none was idle.
    bool WakeWorkers();
    // True while a task waits in the queue.
    bool HasQueuedTasks();
    void StopWorkers(std::list<std::shared_ptr<DownloadThread>>& workers);
    void WorkerBusy(int delta);

    using WorkerList = std::list<std::shared_ptr<DownloadThread>>;
    WorkerList m_running;
    WorkerList m_parked;
    WorkerList m_retired; // told to stop by CancelAll; kept until their threads end
    std::list<DownloadTaskRecord> m_tasks;
    std::deque<DownloadEventData> m_events;
    std::mutex m_queueLock;
    std::mutex m_eventLock;
    std::mutex m_threadListLock;
    std::mutex m_optionsLock;
    int m_nextTaskId = 1;
    int m_busyCount = 0;                    // guarded by m_queueLock, as are the two below
    bool m_managerWaitsForWake = false;     // the manager sleeps until woken, with no deadline
    std::optional<std::chrono::steady_clock::time_point> m_lastAllBusy;
    std::atomic<int> m_runningCount{0};     // size of m_running
    DownloadProgressMaps m_progress;
    HttpClientOptions m_options;
    HANDLE m_hStarted = nullptr;
};

// The process-wide engine, created on first use. Its users hold no reference beyond one call.
HttpDownloadMgr& GetHttpDownloadMgr();
// Ends the process-wide engine (manager thread and workers joined, running transfers cancelled, waiting callers
// released with 269); the next GetHttpDownloadMgr makes a new one. libcurl's clean-up (CurlGlobal::Cleanup)
// calls it first, so no transfer runs under curl_global_cleanup in any run mode.
void StopHttpDownloadMgr();
