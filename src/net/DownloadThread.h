#pragma once
// One worker of the download engine: takes tasks from the engine's queue in order and runs one transfer at a
// time, forwarding every event of the transfer to the engine.
#include "core/system/ThreadBase.h"
#include "net/HttpClient.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class HttpDownloadMgr;

class DownloadThread : public ThreadBase, public std::enable_shared_from_this<DownloadThread> {
public:
    using Sink = std::function<void(DownloadEventData&)>;

    explicit DownloadThread(HttpDownloadMgr* engine);
    ~DownloadThread() override;

    // Starts the thread (2 MiB stack); false when it cannot be created.
    bool Launch();
    void SetSink(Sink sink);
    // Asks the worker to end after its running transfer.
    void RequestStop();
    // Wakes an idle worker to look at the task queue.
    void Wake();
    // Wakes the worker when it waits for tasks and no one has woken it yet; false when it is busy (it takes the
    // queued tasks itself when its transfer ends) or already woken.
    bool WakeIfIdle();
    // Ends the running transfer when it belongs to the task with this callback and user value.
    void CancelTransferOf(DownloadCallback callback, intptr_t userValue);
    // Ends the running transfer, whoever owns it (the engine is shutting down).
    void CancelTransfer();
    // True once the thread has left Run.
    bool HasEnded() const { return m_launched && m_dwThreadId == 0; }

    // Passes one event of the running transfer to the sink (the engine, which calls the task's owner).
    void ForwardEvent(DownloadEventData& event);

    // True on a worker of `engine` while it runs a transfer (the transfer's event handlers run there): the
    // worker looks at the task queue as soon as the transfer returns, so a task queued from those handlers
    // (the owner's next file) needs no other worker woken for it.
    static bool InTransferOf(const HttpDownloadMgr* engine);

protected:
    void Run() override;

private:
    HttpDownloadMgr* m_engine;
    HttpClient::EventHandler m_eventHandler;
    std::shared_ptr<HttpClient> m_client;
    std::mutex m_lock; // guards the current client, the sink and the stop request
    Sink m_sink;
    HANDLE m_hStarted = nullptr;
    bool m_launched = false;
    std::atomic<bool> m_idle{false}; // waiting for tasks, and not woken yet
};
