#include "net/HttpDownloadMgr.h"

#include "net/DownloadThread.h"
#include "net/HttpClient.h"
#include "platform/msg/Sync.h"

#include <mutex>

namespace {

// An idle worker is retired after this long without every worker being busy.
constexpr auto kIdleBeforePark = std::chrono::seconds(3);
// A worker thread that could not be created is tried again after this long.
constexpr DWORD kRetryStartMs = 1000;

} // namespace

WaitObjectEx::~WaitObjectEx() {
    if (owns)
        delete waitObject;
}

// ---- progress maps ----

void DownloadProgressMaps::SetFileSize(int taskId, const std::string& url, int64_t size) {
    std::lock_guard guard(m_lock);
    m_perTask.try_emplace(taskId, Entry{0, size});
    m_perUrl[url] = taskId;
}

void DownloadProgressMaps::SetReceived(int taskId, int64_t received) {
    std::lock_guard guard(m_lock);
    auto found = m_perTask.find(taskId);
    if (found == m_perTask.end())
        return;
    Entry& entry = found->second;
    entry.received = entry.size != 0 && entry.size < received ? entry.size : received;
}

void DownloadProgressMaps::Remove(int taskId) {
    std::lock_guard guard(m_lock);
    m_perTask.erase(taskId);
    for (auto it = m_perUrl.begin(); it != m_perUrl.end(); ++it)
        if (it->second == taskId) {
            m_perUrl.erase(it);
            break;
        }
}

int64_t DownloadProgressMaps::ReceivedForUrl(const std::string& url) {
    std::lock_guard guard(m_lock);
    auto byUrl = m_perUrl.find(url);
    if (byUrl == m_perUrl.end())
        return 0;
    auto byTask = m_perTask.find(byUrl->second);
    return byTask == m_perTask.end() ? 0 : byTask->second.received;
}

std::optional<DownloadProgressMaps::Entry> DownloadProgressMaps::EntryOf(int taskId) {
    std::lock_guard guard(m_lock);
    auto found = m_perTask.find(taskId);
    if (found == m_perTask.end())
        return std::nullopt;
    return found->second;
}

// ---- engine ----

HttpDownloadMgr::HttpDownloadMgr() = default;

HttpDownloadMgr::~HttpDownloadMgr() {
    Stop(INFINITE);
    WorkerList workers;
    {
        std::lock_guard guard(m_threadListLock);
        workers.splice(workers.end(), m_running);
        workers.splice(workers.end(), m_parked);
        workers.splice(workers.end(), m_retired);
    }
    for (auto& worker : workers) {
        worker->RequestStop();
        worker->CancelTransfer();
    }
    for (auto& worker : workers)
        worker->Stop(INFINITE);
    // Nothing dispatches events any more: callers still waiting return now, with the end their transfer reported
    // or, for a task still queued, "interrupted". No callback runs any more.
    std::deque<DownloadEventData> events;
    {
        std::lock_guard guard(m_eventLock);
        events.swap(m_events);
    }
    for (DownloadEventData& event : events)
        if ((event.Type() == kEventSuccess || event.Type() == kEventFailure) && event.client)
            ReleaseWaiter(event.client->task, event.Code());
    std::lock_guard guard(m_queueLock);
    for (DownloadTaskRecord& task : m_tasks)
        ReleaseWaiter(task, kDlInterrupted);
}

void HttpDownloadMgr::ReleaseWaiter(DownloadTaskRecord& task, int code) {
    if (!task.completion || !task.completion->waitObject)
        return;
    WaitObject* waitObject = task.completion->waitObject;
    if (waitObject->m_nResult == 0)
        waitObject->m_nResult = code;
    ++task.completion->completionCount;
    SetEvent(waitObject->m_hEvent);
}

namespace {

// The process-wide engine: made on first use, ended by StopHttpDownloadMgr. The holder is never destroyed, so
// a late caller during the process's exit finds it.
struct EngineHolder {
    std::mutex lock;
    std::unique_ptr<HttpDownloadMgr> engine;
};

EngineHolder& Holder() {
    static auto* holder = new EngineHolder;
    return *holder;
}

} // namespace

HttpDownloadMgr& GetHttpDownloadMgr() {
    EngineHolder& holder = Holder();
    std::lock_guard guard(holder.lock);
    if (!holder.engine)
        holder.engine = std::make_unique<HttpDownloadMgr>();
    return *holder.engine;
}

void StopHttpDownloadMgr() {
    std::unique_ptr<HttpDownloadMgr> engine;
    {
        EngineHolder& holder = Holder();
        std::lock_guard guard(holder.lock);
        engine = std::move(holder.engine);
    }
    // Its destructor ends the manager thread and every worker (running transfers are cancelled).
    engine.reset();
}

HttpClientOptions HttpDownloadMgr::GetOptions() {
    std::lock_guard guard(m_optionsLock);
    return m_options;
}

void HttpDownloadMgr::SetOptions(const HttpClientOptions& options) {
    std::lock_guard guard(m_optionsLock);
    m_options = options;
}

void SetupHttpDownloadOptions(int mode, const HttpOptionSettings& settings) {
    HttpDownloadMgr& engine = GetHttpDownloadMgr();
    engine.SetOptions(RefreshHttpOptions(engine.GetOptions(), mode, settings));
}

bool HttpDownloadMgr::Start() {
    std::lock_guard guard(m_threadListLock);
    if (m_hThread)
        return true;
    return StartThread(m_hStarted);
}

int HttpDownloadMgr::AddTask(DownloadTaskRecord record, bool wait) {
    Start();
    if (!record.completion)
        record.completion = std::make_shared<WaitObjectEx>(new WaitObject, true);
    const std::shared_ptr<WaitObjectEx> completion = record.completion;
    {
        std::lock_guard guard(m_queueLock);
        if (record.taskId == 0)
            record.taskId = m_nextTaskId++;
        m_tasks.push_back(record);
    }
    // An idle worker takes the task; only when none was idle may the pool need another worker. A task queued from
    // a transfer's handlers, not waited for there, is left to that transfer's worker, which looks at the queue
    // next: no other worker is woken for it.
    if (!wait && DownloadThread::InTransferOf(this))
        return 0;
    if (!WakeWorkers())
        WakeManager();
    if (!wait)
        return 0;
    WaitForSingleObject(completion->waitObject->m_hEvent, INFINITE);
    return completion->waitObject->m_nResult;
}

int HttpDownloadMgr::RunTaskAndWait(const std::string& url, const std::wstring& targetPath,
                                    std::shared_ptr<WaitObjectEx> completion, int64_t maxBytes) {
    DownloadTaskRecord record;
    record.url = url;
    record.targetPath = targetPath;
    record.maxBytes = maxBytes;
    record.completion = std::move(completion);
    return AddTask(std::move(record), true);
}

int HttpDownloadMgr::DownloadFile(const char* url, const wchar_t* targetPath, int64_t maxBytes) {
    if (!url || !targetPath)
        return kDlBadUrl;
    return RunTaskAndWait(url, targetPath, nullptr, maxBytes);
}

int HttpDownloadMgr::DownloadFileAsync(const char* url, const wchar_t* targetPath, DownloadCallback callback,
                                       intptr_t userValue, int64_t maxBytes, bool hashBody) {
    if (!url || !targetPath) {
        if (callback)
            callback(userValue, kNotifyFinished, kDlBadUrl, nullptr, 0, "");
        return kDlBadUrl;
    }
    DownloadTaskRecord record;
    record.callback = callback;
    record.userValue = userValue;
    record.url = url;
    record.targetPath = targetPath;
    record.maxBytes = maxBytes;
    record.hashBody = hashBody;
    return AddTask(std::move(record), false);
}

void HttpDownloadMgr::CancelAll() {
    std::lock_guard guard(m_eventLock);
    DownloadEventData command;
    command.typeCode = (kEventCommand << 16) | kCommandStopWorkers;
    m_events.push_back(std::move(command));
    WakeManager();
}

void HttpDownloadMgr::CancelTasksOf(DownloadCallback callback, intptr_t userValue) {
    std::list<DownloadTaskRecord> dropped;
    {
        std::lock_guard guard(m_queueLock);
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            const auto next = std::next(it);
            if (it->callback == callback && it->userValue == userValue)
                dropped.splice(dropped.end(), m_tasks, it);
            it = next;
        }
    }
    // Every dropped task still ends once, with 269, on the manager thread like any other finish: its owner
    // hears of it and a caller waiting for it returns.
    for (DownloadTaskRecord& task : dropped) {
        DownloadEventData finish;
        finish.client = std::make_shared<HttpClient>();
        finish.client->task = std::move(task);
        finish.typeCode = (kEventFailure << 16) | kDlInterrupted;
        QueueEvent(finish);
    }
    std::lock_guard guard(m_threadListLock);
    for (WorkerList* workers : {&m_running, &m_parked, &m_retired})
        for (auto& worker : *workers)
            worker->CancelTransferOf(callback, userValue);
}

void HttpDownloadMgr::QueueEvent(DownloadEventData& event) {
    {
        std::lock_guard guard(m_eventLock);
        m_events.push_back(event);
    }
    WakeManager();
}

bool HttpDownloadMgr::PopEvent(DownloadEventData& event) {
    std::lock_guard guard(m_eventLock);
    if (m_events.empty())
        return false;
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

bool HttpDownloadMgr::PopTask(DownloadTaskRecord& task) {
    std::lock_guard guard(m_queueLock);
    if (m_tasks.empty())
        return false;
    task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return true;
}

void HttpDownloadMgr::WorkerBusy(int delta) {
    bool wake = false;
    {
        std::lock_guard guard(m_queueLock);
        const int running = m_runningCount.load();
        const bool allBusyBefore = m_busyCount >= running;
        m_busyCount += delta;
        const bool allBusyNow = m_busyCount >= running;
        // Idle time counts from the end of the last stretch in which every worker was busy.
        if (allBusyBefore != allBusyNow)
            m_lastAllBusy = std::chrono::steady_clock::now();
        // The manager is needed only when a worker turns idle while it sleeps without a deadline (it then arms
        // the retirement clock), or when every worker is busy and tasks are left over (it starts another).
        // Waking it for every change would add a thread switch to each file of a long run.
        if (allBusyBefore && !allBusyNow && m_managerWaitsForWake)
            wake = true;
        if (delta > 0 && allBusyNow && m_tasks.size() > 1)
            wake = true;
        if (wake)
            m_managerWaitsForWake = false;
    }
    if (wake)
        WakeManager();
}

void HttpDownloadMgr::WakeManager() {
    SetEvent(m_hEvent);
}

bool HttpDownloadMgr::WakeWorkers() {
    // One idle worker per queued task: busy workers take further tasks when their transfers end, and waking
    // every worker for each task would only have them race for it.
    std::lock_guard guard(m_threadListLock);
    for (auto& worker : m_running)
        if (worker->WakeIfIdle())
            return true;
    return false;
}

bool HttpDownloadMgr::HasQueuedTasks() {
    std::lock_guard guard(m_queueLock);
    return !m_tasks.empty();
}

// Events are handled one at a time in queue order; the pool is maintained when no event waits. Between passes
// the thread sleeps on its event, which every change it acts on signals (an event, a task no idle worker took,
// a worker turning idle while no deadline is set, a command, the stop), or until the idle rule is due.
void HttpDownloadMgr::Run() {
    SetEvent(m_hStarted);
    while (!m_bStop) {
        DownloadEventData event;
        if (PopEvent(event)) {
            DispatchEvent(event);
            continue;
        }
        const DWORD waitMs = MaintainWorkers();
        if (waitMs != 0 && !m_bStop)
            WaitForSingleObject(m_hEvent, waitMs);
    }
}

DWORD HttpDownloadMgr::MaintainWorkers() {
    {
        std::lock_guard guard(m_threadListLock);
        for (WorkerList* list : {&m_parked, &m_retired})
            list->remove_if(
                [](const std::shared_ptr<DownloadThread>& worker) { return !worker || worker->HasEnded(); });
    }
    const auto now = std::chrono::steady_clock::now();
    const int running = m_runningCount.load();
    int busy;
    size_t waiting;
    std::chrono::steady_clock::time_point lastAllBusy;
    {
        std::lock_guard guard(m_queueLock);
        if (!m_lastAllBusy)
            m_lastAllBusy = now;
        busy = m_busyCount;
        waiting = m_tasks.size();
        lastAllBusy = *m_lastAllBusy;
        // While every worker is busy this pass sets no deadline: the first worker to turn idle wakes it. Marked
        // under the lock that the workers change their state under, so no such change is missed.
        m_managerWaitsForWake = busy >= running;
    }
    if (busy < running) {
        if (now - lastAllBusy >= kIdleBeforePark) {
            ParkRunningWorker();
            return 0; // one more on the next pass while workers stay idle
        }
        const auto due = std::chrono::ceil<std::chrono::milliseconds>(lastAllBusy + kIdleBeforePark - now);
        return static_cast<DWORD>(due.count());
    }
    // A worker that cannot be made is tried again later.
    if (waiting > 0 && !StartWorker())
        return kRetryStartMs;
    return INFINITE;
}

void HttpDownloadMgr::ParkRunningWorker() {
    std::lock_guard guard(m_threadListLock);
    if (m_running.empty())
        return;
    auto worker = m_running.front();
    m_running.pop_front();
    --m_runningCount;
    worker->RequestStop();
    m_parked.push_back(std::move(worker));
}

bool HttpDownloadMgr::StartWorker() {
    std::lock_guard guard(m_threadListLock);
    if (static_cast<int>(m_running.size()) >= GetOptions().maxWorkers)
        return true;
    auto worker = std::make_shared<DownloadThread>(this);
    // A transfer's events reach its task's callback straight from the worker, in the order they happen: a hop
    // through this thread for every size, progress and end would only add a thread switch to each of them.
    worker->SetSink([this](DownloadEventData& event) { DispatchEvent(event); });
    if (!worker->Launch())
        return false;
    m_running.push_back(std::move(worker));
    ++m_runningCount;
    return true;
}

void HttpDownloadMgr::StopWorkers(WorkerList& workers) {
    for (auto& worker : workers)
        worker->RequestStop();
    m_retired.splice(m_retired.end(), workers);
}

void HttpDownloadMgr::OnManagerEvent(int code) {
    if (code != kCommandStopWorkers)
        return;
    std::lock_guard guard(m_threadListLock);
    StopWorkers(m_running);
    StopWorkers(m_parked);
    m_runningCount = 0;
}

void HttpDownloadMgr::DispatchEvent(DownloadEventData& event) {
    switch (event.Type()) {
    case kEventCommand:
        OnManagerEvent(event.Code());
        break;
    case kEventInfo:
        OnClientEvent(event);
        break;
    case kEventSuccess:
    case kEventFailure:
        if (event.client)
            FinishTask(event.client->task, event.Code());
        break;
    default:
        break;
    }
}

void HttpDownloadMgr::OnClientEvent(DownloadEventData& event) {
    if (!event.client)
        return;
    DownloadTaskRecord& task = event.client->task;
    const bool keepMaps = GetOptions().keepProgressMaps;
    if (event.Code() == kDlFileSize) {
        if (keepMaps)
            m_progress.SetFileSize(task.taskId, task.url, event.value);
        if (task.callback)
            task.callback(task.userValue, kNotifySize, kDlFileSize, &task, event.value, "");
    } else if (event.Code() == kDlProgress) {
        if (keepMaps)
            m_progress.SetReceived(task.taskId, event.value);
        if (task.callback)
            task.callback(task.userValue, kNotifyProgress, kDlProgress, &task, event.value, "");
    }
}

void HttpDownloadMgr::FinishTask(DownloadTaskRecord& task, int code) {
    if (task.callback)
        task.callback(task.userValue, kNotifyFinished, code, &task, 0, "");
    ReleaseWaiter(task, code);
    if (GetOptions().keepProgressMaps)
        m_progress.Remove(task.taskId);
    if (code != 0 && code != kDlInterrupted) {
        std::lock_guard guard(m_queueLock);
        m_tasks.remove_if([&](const DownloadTaskRecord& queued) { return queued.taskId == task.taskId; });
    }
}
