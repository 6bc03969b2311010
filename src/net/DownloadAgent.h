#pragma once
// The per-transfer agent of a download queue: starts one transfer at a time in the download engine and turns
// the engine's events (on the thread that reports them: the transfer's worker, or the manager for a task dropped
// from the engine's queue) into NotifyD records for the queue.
#include "net/DownloadQueueTypes.h"
#include "net/DownloadTask.h"

#include <atomic>
#include <cstdint>
#include <string>

class DownloadAgent {
public:
    using NotifyFn = void (*)(NotifyD* notification, void* user);

    DownloadAgent() = default;
    // Events of a transfer still running for this agent are dropped from then on.
    ~DownloadAgent();
    DownloadAgent(const DownloadAgent&) = delete;
    DownloadAgent& operator=(const DownloadAgent&) = delete;

    // Queues url into the target path in the engine, bounded to maxBytes (0: the ceiling); false when the engine
    // refuses it.
    // `hashBody` false: the file's MD5 is not computed while it is written.
    bool Download(const std::string& url, const std::wstring& targetPath, int64_t maxBytes = 0, bool hashBody = true);
    // Bytes received so far by the current transfer; 0 before its size is known. Any thread.
    int64_t GetReceivedBytes() const;
    // Idle again: not busy, no size, nothing received. Events of the transfer it ran are dropped from then on.
    void Reset();
    // Idle again after the transfer's end was delivered: the end is its last event, so nothing is detached.
    void MarkIdle();
    // Ends the agent's transfer in the engine (queued or running) and resets the agent.
    void Cancel();
    // Ends the agent's transfer in the engine without touching the agent: its finish (269) still arrives. Any
    // thread.
    void CancelTransfer();

    // The engine's callback; the user value names the transfer (never a pointer that could dangle).
    static int EngineCallback(intptr_t userValue, int kind, int code, DownloadTaskRecord* task, int64_t value,
                              const char* text);
    // Runs on the thread that reports the event, under the lock of the transfers in flight.
    void OnEngineEvent(int kind, int code, int64_t value, const DownloadTaskRecord* task);

    NotifyFn notify = nullptr;
    void* user = nullptr;
    std::atomic<int> busy{0};
    std::atomic<bool> sizeKnown{false};
    std::atomic<int64_t> fileSize{0};

private:
    // Forgets the current transfer, so its late events find no agent.
    void Detach();

    intptr_t m_ticket = 0;               // the engine user value of the current transfer; 0 when none
    std::atomic<int64_t> m_received{0};  // the last count the transfer reported
};
