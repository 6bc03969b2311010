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
    m_wake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    SetupHttpDownloadOptions(0, settings);
}

DLMgr::~DLMgr() {
    StopThread();
    CloseHandle(m_wake);
}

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
    {
        ScopedLock guard(&m_queueLock);
        m_tasks.clear();
    }
    ClearTransfer();
    m_ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    m_thread = CreateThread(nullptr, 0, &DLMgr::ThreadProc, this, 0, &id);
    if (!m_thread) {
        LogLine(L"DLMgr::Start: the queue thread cannot be created");
    } else {
        WaitForSingleObject(m_ready, INFINITE);
    }
    CloseHandle(m_ready);
    m_ready = nullptr;
}

void DLMgr::QueueTask(const TaskInfoD& task) {
    {
        ScopedLock guard(&m_queueLock);
        if (m_threadId == 0)
            return;
        m_tasks.push_back(task);
    }
    SetEvent(m_wake);
}

void DLMgr::StopThread() {
    std::lock_guard life(m_lifeLock);
    if (m_thread && m_threadId != 0) {
        PostThreadMessage(m_threadId, kMsgStop, 0, 0);
        WaitForSingleObject(m_thread, INFINITE);
    }
    if (m_thread) {
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    m_threadId = 0;
    DeleteAttachedObjects();
}

void DLMgr::DeleteAttachedObjects() {
    {
        ScopedLock guard(&m_queueLock);
        m_tasks.clear();
    }
    // Only this queue's transfer ends: the engine's other transfers (other owners') go on.
    if (m_threadId != 0) {
        m_agent.CancelTransfer();
        return;
    }
    m_agent.Cancel();
    ScopedLock guard(&m_notifyLock);
    m_notifications.clear();
}

std::wstring DLMgr::GetLastResultText() const {
    return DownloadResultText(m_lastResult.load());
}

void DLMgr::QueueNotify(NotifyD* notification, void* user) {
    auto* host = static_cast<DLMgr*>(user);
    if (!notification || !host)
        return;
    {
        ScopedLock guard(&host->m_notifyLock);
        if (host->m_threadId == 0 || notification->agent != &host->m_agent)
            return;
        host->m_notifications.push_back(*notification);
    }
    // Progress waits for the next notification or timer tick, whichever comes first: the last count of a short
    // file then reaches the queue's thread with the file's end, in one wake-up.
    if (notification->kind != kNotifyProgress)
        SetEvent(host->m_wake);
}

DWORD DLMgr::ThreadProc(void* host) {
    static_cast<DLMgr*>(host)->ThreadLoop();
    return 0;
}

void DLMgr::ThreadLoop() {
    MSG msg;
    PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    m_threadId = GetCurrentThreadId();
    PostThreadMessage(m_threadId, kMsgReady, 0, 0);

    for (;;) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            if (msg.message == WM_TIMER) {
                if (m_current.onTimer)
                    m_current.onTimer(m_agent, m_current);
            } else if (msg.message == kMsgReady) {
                SetEvent(m_ready);
            } else if (msg.message == kMsgStop) {
                PostQuitMessage(0);
            }
            continue;
        }
        if (!m_agent.busy) {
            bool haveTask;
            {
                ScopedLock guard(&m_queueLock);
                haveTask = !m_tasks.empty();
            }
            if (haveTask)
                StartNextTask();
            else
                WaitForWork();
            continue;
        }
        NotifyD notification;
        if (PopNotify(notification))
            OnNotify(notification);
        else
            WaitForWork();
    }

    if (m_timerId) {
        KillTimer(nullptr, m_timerId);
        m_timerId = 0;
    }
    ScopedLock guard(&m_notifyLock);
    m_threadId = 0;
}

void DLMgr::WaitForWork() {
    MsgWaitForMultipleObjects(1, &m_wake, FALSE, INFINITE, QS_ALLINPUT);
}

void DLMgr::ClearTransfer() {
    if (m_timerId) {
        KillTimer(nullptr, m_timerId);
        m_timerId = 0;
    }
    m_agent.Reset();
    ScopedLock guard(&m_notifyLock);
    m_notifications.clear();
}

void DLMgr::StartNextTask() {
    {
        ScopedLock guard(&m_queueLock);
        if (m_tasks.empty())
            return;
        m_current = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    ClearTransfer();
    m_current.targetPath = TargetOf(m_current);
    m_current.bodyMd5.clear();
    if (m_agent.Download(m_current.url, m_current.targetPath, m_current.maxBytes))
        m_timerId = SetTimer(nullptr, 0, kTimerMs, nullptr);
    else
        FailCurrentTask(kDlNoResult);
}

void DLMgr::FailCurrentTask(int result) {
    NotifyD failed;
    failed.kind = kNotifyFinished;
    failed.value = result;
    failed.agent = &m_agent;
    OnNotify(failed);
}

bool DLMgr::PopNotify(NotifyD& notification) {
    ScopedLock guard(&m_notifyLock);
    while (!m_notifications.empty()) {
        notification = std::move(m_notifications.front());
        m_notifications.pop_front();
        if (notification.agent == &m_agent)
            return true;
    }
    return false;
}

std::wstring DLMgr::TargetOf(const TaskInfoD& task) {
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
    if (callback) {
        if (finished) {
            const int result = static_cast<int>(notification.value); // a result code, not a size
            m_lastResult.exchange(result);
            if (result != 0)
                LogLine(m_current.fileName + L" 下载错误信息: " + DownloadResultText(result));
        }
        callback(notification, m_current);
    }
    if (finished)
        ClearTransfer();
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
    GetHttpDownloadMgr().CancelTasksOf(CancellerTag, reinterpret_cast<intptr_t>(this));
}

bool DownloadCanceller::Cancelled() const {
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

int DownloadCanceller::DownloadFile(const std::string& url, const std::wstring& targetPath) {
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
        record.completion = completion;
        GetHttpDownloadMgr().AddTask(std::move(record), false);
    }
    WaitForSingleObject(completion->waitObject->m_hEvent, INFINITE);
    return completion->waitObject->m_nResult;
}

int DownloadUrlToFile(const std::string& rawUrl, const std::wstring& targetPath, DownloadCanceller* canceller) {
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
        return canceller ? canceller->DownloadFile(url, target)
                         : GetHttpDownloadMgr().DownloadFile(url.c_str(), target.c_str());
    } catch (...) {
        return kDlNoResult;
    }
}
