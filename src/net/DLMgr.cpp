/*
 * Moves one owner's tasks through the shared download engine. A queued task becomes m_current and
 * goes to the agent; the agent's events come back through QueueNotify and Deliver to the task's
 * callbacks, and the finish event starts the next task. The queue thread does no downloading: it
 * runs the timer callback, and its non-zero id marks the queue as accepting work. Locks are taken
 * in the order m_callbackLock, then m_lock, and neither is held while the engine is called. The
 * blocking downloads at the end bypass the queue and go to the engine directly.
 */
#include "net/DLMgr.h"

#include "core/text/Logger.h"
#include "core/files/PathUtil.h"
#include "core/text/StringUtil.h"
#include "net/HttpClient.h"
#include "net/HttpDownloadMgr.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Thread.h"
#include "platform/msg/Timer.h"

namespace {

constexpr UINT kTimerMs = 100;

} // namespace

DLMgr::DLMgr(std::string name, const HttpOptionSettings& settings) : m_name(std::move(name)) {
    m_agent.notify = &DLMgr::QueueNotify;
    m_agent.user = this;
    // An auto-reset event stays set until a wait consumes it, so a start signalled just before the
    // queue thread goes to sleep still wakes it.
    m_wake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    SetupHttpDownloadOptions(0, settings);
}

DLMgr::~DLMgr() {
    StopThread();
    CloseHandle(m_wake);
}

// Needs m_lifeLock. A handle with id 0 belongs to a loop that has left its last locked step, so
// the wait is short.
void DLMgr::ReapEndedThread() {
    if (m_thread && m_threadId == 0) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
}

void DLMgr::Start() {
    std::lock_guard life(m_lifeLock);
    ReapEndedThread();
    if (m_thread)
        return;
    m_ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    m_thread = CreateThread(nullptr, 0, &DLMgr::ThreadProc, this, 0, &id);
    if (!m_thread) {
        LogLine(L"DLMgr::Start: the queue thread cannot be created");
    } else {
        // Once this returns the id is published, so a task queued straight after Start is not
        // dropped.
        WaitForSingleObject(m_ready, INFINITE);
    }
    CloseHandle(m_ready);
    m_ready = nullptr;
}

void DLMgr::QueueTask(const TaskInfoD& task) {
    QueueTasks({task});
}

void DLMgr::QueueTasks(std::vector<TaskInfoD> tasks) {
    {
        // A task's callback may come here while m_callbackLock is held. m_running is still true
        // then, even in the finish callback, so the call only appends and never reaches
        // StartNextTask, which would lock that mutex again.
        std::lock_guard guard(m_lock);
        if (m_threadId == 0)
            return;
        for (TaskInfoD& task : tasks)
            m_tasks.push_back(std::move(task));
        // The running task's end starts the next one.
        if (m_running)
            return;
    }
    StartNextTask();
}

void DLMgr::StartNextTask() {
    std::string url;
    std::wstring target;
    int64_t maxBytes = 0;
    bool hashBody = true;
    bool wakeTicker = false;
    uint64_t started = 0;
    {
        std::lock_guard callbacks(m_callbackLock);
        std::lock_guard guard(m_lock);
        // Tested again because two callers may both have found the queue idle; the second one
        // leaves its task for the end of the first.
        if (m_running || m_tasks.empty() || m_threadId == 0)
            return;
        m_current = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_current.targetPath = TargetOf(m_current);
        m_current.bodyMd5.clear();
        m_running = true;
        // Numbers this start for the check after a refusal. If this is start 5 and its end was
        // already delivered, task 6 may be running by then, and a second failure must not end that
        // one.
        started = ++m_starts;
        m_startedSinceTick = true;
        wakeTicker = !m_tickerAwake;
        m_tickerAwake = true;
        // Copied because the engine is called without locks, when an early finish may already have
        // replaced m_current.
        url = m_current.url;
        target = m_current.targetPath;
        maxBytes = m_current.maxBytes;
        hashBody = m_current.hashBody;
    }
    if (wakeTicker)
        SetEvent(m_wake);
    if (m_agent.Download(url, target, maxBytes, hashBody))
        return;
    // The engine refused the task. When it reported the refusal itself, the end was delivered already.
    {
        std::lock_guard guard(m_lock);
        if (!m_running || m_starts != started)
            return;
    }
    // A refusal takes the same path as a normal end, so the task's callback hears 256 and the
    // queue moves on.
    NotifyD failed;
    failed.kind = kNotifyFinished;
    failed.value = kDlNoResult;
    failed.agent = &m_agent;
    Deliver(failed);
}

void DLMgr::StopThread() {
    {
        std::lock_guard life(m_lifeLock);
        if (m_thread && m_threadId != 0) {
            PostThreadMessage(m_threadId, kMsgStop, 0, 0);
            WaitForSingleObject(m_thread, INFINITE);
        }
        if (m_thread) {
            CloseHandle(m_thread);
            m_thread = nullptr;
        }
    }
    // Outside the life lock, which is then never held around the agent's or the callbacks' locks.
    DeleteAttachedObjects();
}

void DLMgr::DeleteAttachedObjects() {
    bool threadRuns;
    {
        std::lock_guard guard(m_lock);
        m_tasks.clear();
        threadRuns = m_threadId != 0;
    }
    // Only this queue's transfer ends: the engine's other transfers (other owners') go on.
    if (threadRuns) {
        m_agent.CancelTransfer();
        // m_running stays true here, otherwise Deliver would discard the cancelled transfer's
        // finish.
        return;
    }
    // Detaching waits for a delivery in progress; the stopped queue delivers nothing after it.
    m_agent.Cancel();
    std::lock_guard guard(m_lock);
    m_running = false;
}

std::wstring DLMgr::GetLastResultText() const {
    return DownloadResultText(m_lastResult.load());
}

void DLMgr::QueueNotify(NotifyD* notification, void* user) {
    auto* host = static_cast<DLMgr*>(user);
    if (notification && host)
        host->Deliver(*notification);
}

void DLMgr::Deliver(NotifyD& notification) {
    if (notification.agent != &m_agent)
        return;
    {
        std::lock_guard callbacks(m_callbackLock);
        {
            // Held for the test only: the callback below may queue tasks, which takes m_lock
            // again.
            std::lock_guard guard(m_lock);
            if (m_threadId == 0 || !m_running)
                return;
        }
        OnNotify(notification);
        if (notification.kind != kNotifyFinished)
            return;
        // The end is the transfer's last event: the agent is idle without detaching it.
        m_agent.MarkIdle();
        std::lock_guard guard(m_lock);
        m_running = false;
    }
    StartNextTask();
}

DWORD DLMgr::ThreadProc(void* host) {
    static_cast<DLMgr*>(host)->ThreadLoop();
    return 0;
}

void DLMgr::ThreadLoop() {
    MSG msg;
    // Makes Windows create this thread's message queue before the id is published; posting to a
    // thread without one fails.
    PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    // A new run starts clean: what an earlier run left (a transfer whose end it never heard) is forgotten.
    ClearTransfer();
    {
        std::lock_guard guard(m_lock);
        m_threadId = GetCurrentThreadId();
        m_tickerAwake = false;
    }
    PostThreadMessage(m_threadId, kMsgReady, 0, 0);

    for (;;) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            if (msg.message == WM_TIMER) {
                OnTimerTick();
            } else if (msg.message == kMsgReady) {
                SetEvent(m_ready);
            } else if (msg.message == kMsgStop) {
                PostQuitMessage(0);
            }
            continue;
        }
        KeepTicking();
        // Reached only with the message queue drained, since this wait reacts to new messages and
        // not to ones already seen.
        MsgWaitForMultipleObjects(1, &m_wake, FALSE, INFINITE, QS_ALLINPUT);
    }

    if (m_timerId) {
        KillTimer(nullptr, m_timerId);
        m_timerId = 0;
    }
    // Clearing the id under m_lock closes the queue: later tasks are dropped and late
    // notifications ignored.
    std::lock_guard guard(m_lock);
    m_threadId = 0;
}

// A file that starts and ends between two looks still counts as ticking at the first look, which
// clears m_startedSinceTick; the second look, with nothing new, kills the timer. m_tickerAwake
// changes in the same locked step, so a later start knows it must set m_wake.
void DLMgr::KeepTicking() {
    bool ticking;
    {
        std::lock_guard guard(m_lock);
        // A short pause between two files keeps the timer: the next start usually comes before the next look.
        ticking = m_running || m_startedSinceTick;
        m_startedSinceTick = false;
        m_tickerAwake = ticking;
    }
    if (ticking && m_timerId == 0) {
        m_timerId = SetTimer(nullptr, 0, kTimerMs, nullptr);
    } else if (!ticking && m_timerId != 0) {
        KillTimer(nullptr, m_timerId);
        m_timerId = 0;
    }
}

void DLMgr::OnTimerTick() {
    // Keeps the finish from being delivered, and m_current from being replaced, while the timer
    // callback uses it.
    std::lock_guard callbacks(m_callbackLock);
    {
        std::lock_guard guard(m_lock);
        if (!m_running)
            return;
    }
    if (m_current.onTimer)
        m_current.onTimer(m_agent, m_current);
}

void DLMgr::ClearTransfer() {
    // Done before taking the locks: a delivery holds the agent's ticket lock and then wants
    // m_callbackLock, so the opposite order could deadlock.
    m_agent.Reset();
    std::lock_guard callbacks(m_callbackLock);
    std::lock_guard guard(m_lock);
    m_tasks.clear();
    m_running = false;
    m_startedSinceTick = false;
}

std::wstring DLMgr::TargetOf(const TaskInfoD& task) {
    // Joined without a separator, so the folder must end with one: "C:\a" and "b.zip" would give
    // "C:\ab.zip".
    std::wstring target = task.folder + task.fileName;
    if (!target.empty())
        CanonicalizePath(L"", target);
    return target;
}

void DLMgr::OnNotify(NotifyD& notification) {
    if (notification.kind < 0 || notification.kind >= static_cast<int>(m_current.onNotify.size()))
        return;
    const bool finished = notification.kind == kNotifyFinished;
    if (finished && notification.value == 0)
        m_current.bodyMd5 = notification.narrowText;
    const TaskNotifyFn& callback = m_current.onNotify[notification.kind];
    // Without a finish callback, m_lastResult keeps the earlier task's code and a failure is not
    // logged.
    if (!callback)
        return;
    if (finished) {
        const int result = static_cast<int>(notification.value); // a result code, not a size
        m_lastResult.exchange(result);
        if (result != 0)
            LogLine(m_current.fileName + L" 下载错误信息: " + DownloadResultText(result));
    }
    callback(notification, m_current);
}

namespace {

// The tag of a canceller's transfers; events need no handling, the caller waits for the finish.
int CancellerTag(intptr_t, int, int, DownloadTaskRecord*, int64_t, const char*) {
    return 0;
}

} // namespace

void DownloadCanceller::Cancel() {
    std::lock_guard guard(m_lock);
    m_cancelled = true;
    // The tag function and this object's address together pick out this canceller's tasks. The
    // flag is never cleared, so a cancelled object stays cancelled.
    GetHttpDownloadMgr().CancelTasksOf(CancellerTag, reinterpret_cast<intptr_t>(this));
}

bool DownloadCanceller::Cancelled() const {
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

int DownloadCanceller::DownloadFile(const std::string& url, const std::wstring& targetPath, int64_t maxBytes) {
    auto completion = std::make_shared<WaitObjectEx>(new WaitObject, true);
    {
        // Queued under the lock: a Cancel that runs later finds the task, one that ran earlier refuses it here.
        std::lock_guard guard(m_lock);
        if (m_cancelled)
            return kDlInterrupted;
        DownloadTaskRecord record;
        record.callback = CancellerTag;
        record.userValue = reinterpret_cast<intptr_t>(this);
        record.url = url;
        record.targetPath = targetPath;
        record.maxBytes = maxBytes;
        record.completion = completion;
        GetHttpDownloadMgr().AddTask(std::move(record), false);
    }
    // Waits without m_lock, otherwise Cancel could not get in to end the transfer.
    WaitForSingleObject(completion->waitObject->m_hEvent, INFINITE);
    return completion->waitObject->m_nResult;
}

int DownloadUrlToFile(const std::string& rawUrl, const std::wstring& targetPath, DownloadCanceller* canceller,
                      int64_t maxBytes) {
    std::wstring target = targetPath;
    if (!target.empty())
        CanonicalizePath(L"", target);
    // Blanks around the address are cut before normalising too, which would escape them into the URL.
    std::string url = rawUrl;
    StrTrim(url, " \r\n\t");
    NormalizeUrl(url, std::string());
    StrTrim(url, " \r\n\t");
    if (url.empty())
        return kDlBadUrl;
    try {
        return canceller ? canceller->DownloadFile(url, target, maxBytes)
                         : GetHttpDownloadMgr().DownloadFile(url.c_str(), target.c_str(), maxBytes);
    } catch (...) {
        return kDlNoResult;
    }
}
