#pragma once
// Writes decoded chunks to an open file on a thread of its own, so the caller decodes the next chunk while the
// last one is written (and hashed, when asked). Two buffers of kPackMaxRawChunk bytes take turns. The thread
// starts only when a second chunk follows; a single chunk is written by Finish on the caller's thread.
#include "core/text/Md5.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CPackChunkWriter {
public:
    // `fd` stays owned by the caller and must stay open until Finish. `buffers` holds two chunk buffers.
    CPackChunkWriter(int fd, unsigned char* buffers[2], bool hash);
    // Finishes (see Finish) when the caller did not.
    ~CPackChunkWriter();
    CPackChunkWriter(const CPackChunkWriter&) = delete;
    CPackChunkWriter& operator=(const CPackChunkWriter&) = delete;

    // The buffer to decode the next chunk into; waits until its earlier chunk is written.
    unsigned char* NextBuffer();
    // Queues the first `size` bytes of the buffer NextBuffer returned. False when an earlier write failed.
    bool Submit(size_t size);
    // Waits until every queued chunk is written and stops the thread. False when any write failed. With
    // hashing on, `digest` (may be null otherwise) receives the MD5 of all bytes written; `written` their count.
    bool Finish(unsigned char* digest = nullptr, uint64_t* written = nullptr);

private:
    void Run();
    // Writes the chunks still queued, on the calling thread (no writer thread running).
    void WriteQueued();
    // Writes (and hashes) the oldest queued chunk; the lock is released while writing.
    void WriteNext(std::unique_lock<std::mutex>& lock);

    int m_Fd;
    unsigned char* m_Buffers[2];
    std::unique_ptr<CMd5Stream> m_Md5;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Busy[2] = {false, false}; // queued or being written
    size_t m_Sizes[2] = {0, 0};
    int m_Next = 0;        // the buffer the caller fills next
    int m_ToWrite = 0;     // the buffer the thread writes next
    bool m_Stop = false;
    bool m_Failed = false;
    bool m_Finished = false;
    uint64_t m_Written = 0;
    std::thread m_Thread;
};
