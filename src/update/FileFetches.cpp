/*
 * Carries a finished transfer from the download callback to the walk: TransferEnded queues it, the
 * checking thread hashes the file and records the end, and the reporter announces it; the walk can
 * then sort it with Arrive, take it with TakeEnd and move on with PopCurrent. m_checkLock guards
 * the handover queue, the stop flag and the thread object, m_lock the queued fetches and their
 * ends. The two are never held together, and neither is held while hashing or reporting.
 */
#include "update/FileFetches.h"

#include "core/text/Md5.h"
#include "update/UpdateFiles.h"

FileFetches::FileFetches(Reporter report) : m_report(std::move(report)) {}

FileFetches::~FileFetches() {
    Stop();
}

void FileFetches::TransferEnded(uint64_t sequence, bool ok, int result, std::wstring file) {
    std::lock_guard guard(m_checkLock);
    if (m_stopping)
        return;
    m_toCheck.push_back({sequence, ok, result, std::move(file)});
    if (!m_checker.joinable())
        m_checker = std::thread([this] { CheckLoop(); });
    m_checkWake.notify_one();
}

// Must not run on the checking thread, so not from the reporter either: it would wait for itself.
void FileFetches::Stop() {
    std::thread checker;
    {
        std::lock_guard guard(m_checkLock);
        m_stopping = true;
        m_toCheck.clear();
        // The thread object is moved out so that the join happens without m_checkLock, which
        // CheckLoop needs in order to see the flag and return.
        checker = std::move(m_checker);
    }
    m_checkWake.notify_one();
    if (checker.joinable())
        checker.join();
    std::lock_guard guard(m_checkLock);
    // From here a new end is accepted again and starts a fresh thread.
    m_stopping = false;
}

void FileFetches::CheckLoop() {
    for (;;) {
        Handover handed;
        {
            std::unique_lock guard(m_checkLock);
            m_checkWake.wait(guard, [this] { return m_stopping || !m_toCheck.empty(); });
            if (m_stopping)
                return;
            handed = std::move(m_toCheck.front());
            m_toCheck.pop_front();
        }
        Check(std::move(handed));
    }
}

void FileFetches::Check(Handover handed) {
    // A dropped fetch's file is not worth hashing.
    if (!IsQueued(handed.sequence)) {
        if (handed.ok)
            DeleteFileIfExists(handed.file);
        return;
    }
    End end{handed.ok, handed.result, handed.file, {}};
    if (handed.ok)
        end.md5 = GetFileMd5Hex(handed.file);
    const UpdateStage stage = RecordEnd(handed.sequence, std::move(end));
    // The fetch may have been dropped during the hashing, after the first test, so the file is
    // deleted here as well.
    if (stage == UpdateStage::None) {
        if (handed.ok)
            DeleteFileIfExists(handed.file);
        return;
    }
    if (m_report)
        m_report(stage, handed.ok, handed.sequence);
}

uint64_t FileFetches::Add(UpdateStage stage) {
    std::lock_guard guard(m_lock);
    // Counting starts at 1 and goes on after Clear, so a late end of a dropped fetch cannot match
    // a newer one.
    m_queued.push_back({++m_last, stage});
    return m_last;
}

size_t FileFetches::Count() const {
    std::lock_guard guard(m_lock);
    return m_queued.size();
}

bool FileFetches::IsQueued(uint64_t sequence) const {
    std::lock_guard guard(m_lock);
    for (const Fetch& fetch : m_queued) {
        if (fetch.sequence == sequence)
            return true;
    }
    return false;
}

uint64_t FileFetches::Current() const {
    std::lock_guard guard(m_lock);
    return m_queued.empty() ? 0 : m_queued.front().sequence;
}

void FileFetches::PopCurrent() {
    std::lock_guard guard(m_lock);
    if (m_queued.empty())
        return;
    m_ends.erase(m_queued.front().sequence);
    m_queued.pop_front();
}

std::vector<std::wstring> FileFetches::Clear() {
    std::lock_guard guard(m_lock);
    std::vector<std::wstring> files;
    for (const auto& [sequence, end] : m_ends) {
        // An end already taken is no longer in m_ends, so its file stays with whoever took it.
        if (end.ok && !end.file.empty())
            files.push_back(end.file);
    }
    m_ends.clear();
    m_queued.clear();
    return files;
}

UpdateStage FileFetches::RecordEnd(uint64_t sequence, End end) {
    std::lock_guard guard(m_lock);
    for (const Fetch& fetch : m_queued) {
        if (fetch.sequence == sequence) {
            m_ends[sequence] = std::move(end);
            return fetch.stage;
        }
    }
    return UpdateStage::None;
}

std::optional<FileFetches::End> FileFetches::TakeEnd(uint64_t sequence) {
    std::lock_guard guard(m_lock);
    const auto found = m_ends.find(sequence);
    if (found == m_ends.end())
        return std::nullopt;
    End end = std::move(found->second);
    m_ends.erase(found);
    return end;
}

FileFetches::Arrival FileFetches::Arrive(uint64_t sequence) {
    std::lock_guard guard(m_lock);
    for (Fetch& fetch : m_queued) {
        if (fetch.sequence != sequence)
            continue;
        if (&fetch == &m_queued.front())
            return Arrival::Current;
        // With 7 and 8 queued, 8 arriving first is marked here; once PopCurrent removes 7,
        // TakeDeferredCurrent returns 8's stage and clears the mark.
        fetch.deferred = true;
        return Arrival::Ahead;
    }
    return Arrival::Stale;
}

std::optional<std::pair<UpdateStage, bool>> FileFetches::TakeDeferredCurrent() {
    std::lock_guard guard(m_lock);
    if (m_queued.empty() || !m_queued.front().deferred)
        return std::nullopt;
    m_queued.front().deferred = false;
    const auto found = m_ends.find(m_queued.front().sequence);
    return std::pair{m_queued.front().stage, found != m_ends.end() && found->second.ok};
}
