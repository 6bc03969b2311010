#include "update/formats/PackChunkWriter.h"

#include <cerrno>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

CPackChunkWriter::CPackChunkWriter(int fd, unsigned char* buffers[2], bool hash)
    : m_Fd(fd), m_Buffers{buffers[0], buffers[1]}, m_Md5(hash ? std::make_unique<CMd5Stream>() : nullptr) {}

CPackChunkWriter::~CPackChunkWriter() {
    Finish();
}

unsigned char* CPackChunkWriter::NextBuffer() {
    std::unique_lock lock(m_Lock);
    // The thread starts with the second chunk: a file of one chunk (most files of a package) needs none.
    if (!m_Thread.joinable() && m_Busy[m_ToWrite] && !m_Stop)
        m_Thread = std::thread([this] { Run(); });
    m_Changed.wait(lock, [this] { return !m_Busy[m_Next]; });
    return m_Buffers[m_Next];
}

bool CPackChunkWriter::Submit(size_t size) {
    std::lock_guard lock(m_Lock);
    m_Busy[m_Next] = true;
    m_Sizes[m_Next] = size;
    m_Next ^= 1;
    m_Changed.notify_all();
    return !m_Failed;
}

bool CPackChunkWriter::Finish(unsigned char* digest, uint64_t* written) {
    {
        std::lock_guard lock(m_Lock);
        m_Stop = true;
        m_Changed.notify_all();
    }
    if (m_Thread.joinable())
        m_Thread.join();
    else
        WriteQueued(); // the one chunk queued, written here
    if (!m_Finished) {
        m_Finished = true;
        if (m_Md5 && digest != nullptr && !m_Md5->Final(digest))
            m_Failed = true;
    }
    if (written != nullptr)
        *written = m_Written;
    return !m_Failed;
}

void CPackChunkWriter::Run() {
    std::unique_lock lock(m_Lock);
    for (;;) {
        // Chunks are written in the order they were queued; a stop request still writes what is queued.
        m_Changed.wait(lock, [this] { return m_Busy[m_ToWrite] || m_Stop; });
        if (!m_Busy[m_ToWrite])
            return;
        WriteNext(lock);
    }
}

void CPackChunkWriter::WriteQueued() {
    std::unique_lock lock(m_Lock);
    while (m_Busy[m_ToWrite])
        WriteNext(lock);
}

void CPackChunkWriter::WriteNext(std::unique_lock<std::mutex>& lock) {
    const int index = m_ToWrite;
    const size_t size = m_Sizes[index];
    const bool skip = m_Failed; // after a failed write nothing more goes to the file
    lock.unlock();
    bool ok = true;
    if (!skip) {
        if (m_Md5)
            m_Md5->Update(m_Buffers[index], size);
        ok = WriteAll(m_Fd, m_Buffers[index], size);
    }
    lock.lock();
    if (!ok)
        m_Failed = true;
    else if (!skip)
        m_Written += size;
    m_Busy[index] = false;
    m_ToWrite ^= 1;
    m_Changed.notify_all();
}
