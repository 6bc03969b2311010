#include "net/DownloadThread.h"

#include "net/HttpDownloadMgr.h"
#include "platform/msg/Sync.h"

#include <curl/curl.h>

#include <memory>

namespace {

// The engine whose transfer this thread runs now; null outside a transfer and on other threads.
thread_local const HttpDownloadMgr* t_transferOf = nullptr;

} // namespace

DownloadThread::DownloadThread(HttpDownloadMgr* engine) : m_engine(engine) {}

bool DownloadThread::InTransferOf(const HttpDownloadMgr* engine) {
    return engine != nullptr && t_transferOf == engine;
}

DownloadThread::~DownloadThread() {
    Stop(INFINITE);
}

bool DownloadThread::Launch() {
    m_launched = StartThread(m_hStarted);
    return m_launched;
}

void DownloadThread::SetSink(Sink sink) {
    std::lock_guard guard(m_lock);
    m_sink = std::move(sink);
}

void DownloadThread::RequestStop() {
    {
        std::lock_guard guard(m_lock);
        m_bStop = 1;
    }
    Wake();
}

void DownloadThread::Wake() {
    SetEvent(m_hEvent);
}

bool DownloadThread::WakeIfIdle() {
    bool idle = true;
    if (!m_idle.compare_exchange_strong(idle, false))
        return false;
    Wake();
    return true;
}

void DownloadThread::CancelTransferOf(DownloadCallback callback, intptr_t userValue) {
    std::lock_guard guard(m_lock);
    if (m_client && m_client->task.callback == callback && m_client->task.userValue == userValue)
        m_client->cancelRequested = true;
}

void DownloadThread::CancelTransfer() {
    std::lock_guard guard(m_lock);
    if (m_client)
        m_client->cancelRequested = true;
}

void DownloadThread::ForwardEvent(DownloadEventData& event) {
    // The manager acts only on sizes, progress and ends: other notes of a transfer would wake it for nothing.
    if (event.Type() == kEventInfo && event.Code() != kDlFileSize && event.Code() != kDlProgress)
        return;
    // The sink runs without the worker's lock: it calls the owner, who may cancel this transfer meanwhile.
    Sink sink;
    {
        std::lock_guard guard(m_lock);
        sink = m_sink;
    }
    if (sink)
        sink(event);
}

void DownloadThread::Run() {
    SetEvent(m_hStarted);
    // The engine keeps this worker alive until its thread has ended, and a client calls its handler only while
    // it runs here, so the handler may point at the worker directly.
    m_eventHandler = [this](DownloadEventData& event) { ForwardEvent(event); };
    // One libcurl handle for all transfers of this worker: its connection cache keeps the connection to a
    // server open between files, saving a connect (and a TLS handshake) per file.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);

    while (!m_bStop) {
        m_engine->WorkerBusy(+1);
        for (;;) {
            DownloadTaskRecord task;
            while (m_engine->PopTask(task)) {
                std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>();
                client->options = m_engine->GetOptions();
                client->eventHandler = m_eventHandler;
                client->reusedHandle = handle.get();
                client->task = task;
                {
                    // Shown to a cancel only once its task is set: the cancel reads the task under the lock.
                    std::lock_guard guard(m_lock);
                    m_client = client;
                }
                t_transferOf = m_engine;
                client->Download(task.url, task.targetPath);
                t_transferOf = nullptr;
                // A transfer that never reported its end still finishes its task, here on the worker.
                if (client->finalStatus == kDlPending)
                    m_engine->FinishTask(task, kDlNoResult);
                {
                    std::lock_guard guard(m_lock);
                    m_client.reset();
                }
                if (m_bStop)
                    break;
                task = DownloadTaskRecord();
            }
            if (m_bStop)
                break;
            // Idle from here: a task queued from now on wakes this worker. One queued between the last look and
            // this mark is found by the look after it.
            m_idle = true;
            if (!m_engine->HasQueuedTasks())
                break;
            m_idle = false;
        }
        m_engine->WorkerBusy(-1);
        // Idle until a task is queued or the worker is told to stop (both signal the event, which stays set
        // when it comes before this wait).
        if (!m_bStop)
            WaitForSingleObject(m_hEvent, INFINITE);
        m_idle = false;
    }
    // A task its last transfer's handlers queued was left to this worker: another one takes it.
    if (m_engine->HasQueuedTasks() && !m_engine->WakeWorkers())
        m_engine->WakeManager();
}
