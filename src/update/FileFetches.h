#pragma once
// The downloads of a file walk that run ahead of the entry being installed: while one file is put in place on
// the window's thread, the next one is already on the wire. The walk adds the fetches in its order and handles
// their ends in the same order. A transfer's end is handed over from its worker and checked on a thread of this
// object's own (the written file's MD5 read back), so neither the download chain nor the window waits for the
// hashing; the end is then recorded and reported. A fetch the walk dropped (its mirror failed, its entry is fetched
// again) is stale: its end is thrown away and its file deleted.
#include "update/StageRouting.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FileFetches {
public:
    // Called on the checking thread for each end that is recorded, in the order the transfers ended.
    using Reporter = std::function<void(UpdateStage stage, bool ok, uint64_t sequence)>;
    explicit FileFetches(Reporter report);
    // Ends the checking thread (Stop).
    ~FileFetches();
    FileFetches(const FileFetches&) = delete;
    FileFetches& operator=(const FileFetches&) = delete;

    // Fetches queued at once: the current entry's and the one after it.
    static constexpr size_t kAhead = 2;

    // How a fetch's transfer ended: the file it wrote and the MD5 of its bytes, or the engine's result code.
    struct End {
        bool ok = false;
        int result = 0;
        std::wstring file;
        std::string md5;
    };

    // A new fetch behind the others, whose end is reported as `stage`; its number, never 0.
    uint64_t Add(UpdateStage stage);
    size_t Count() const;
    // True while `sequence` is queued (current or ahead).
    bool IsQueued(uint64_t sequence) const;
    // The fetch of the entry being installed (the first one queued); 0 when none is queued.
    uint64_t Current() const;

    // Where a reported end stands when its message is handled: the current fetch's (handle it), one ahead of it
    // (kept, and reported again once its entry is current: it came while an earlier entry's handling waited),
    // or a dropped fetch's (ignore it).
    enum class Arrival { Current, Ahead, Stale };
    Arrival Arrive(uint64_t sequence);
    // The current fetch's stage and outcome when its end arrived while it was ahead, for reporting it again;
    // once per such arrival.
    std::optional<std::pair<UpdateStage, bool>> TakeDeferredCurrent();
    // The current entry is handled: its fetch is forgotten and the next one becomes current.
    void PopCurrent();
    // Drops every queued fetch; their ends, recorded or still to come, are stale from now on. Returns the files
    // of the ends recorded so far, for the caller to delete.
    std::vector<std::wstring> Clear();

    // The transfer of `sequence` ended (any thread; the download callback): with `file` written, or failed with
    // `result`. Checked and reported on the checking thread, after every end handed over before it.
    void TransferEnded(uint64_t sequence, bool ok, int result, std::wstring file);
    // Ends the checking thread and waits for it; ends handed over and not yet checked are dropped. Before the
    // reporter's target goes.
    void Stop();

    // Records the end of `sequence`. The stage to report it in, or None when the fetch was dropped (the caller
    // then deletes its file and reports nothing).
    UpdateStage RecordEnd(uint64_t sequence, End end);
    // The recorded end of `sequence`, forgotten once taken; nothing when none is recorded (not yet, or taken).
    std::optional<End> TakeEnd(uint64_t sequence);

private:
    struct Fetch {
        uint64_t sequence = 0;
        UpdateStage stage = UpdateStage::None;
        bool deferred = false; // its end arrived while it was ahead
    };
    struct Handover {
        uint64_t sequence = 0;
        bool ok = false;
        int result = 0;
        std::wstring file;
    };
    void CheckLoop();
    void Check(Handover handed);

    Reporter m_report;
    mutable std::mutex m_lock;
    std::deque<Fetch> m_queued;
    std::map<uint64_t, End> m_ends;
    uint64_t m_last = 0;

    // The checking thread, started with the first end handed over.
    std::mutex m_checkLock;
    std::condition_variable m_checkWake;
    std::deque<Handover> m_toCheck;
    bool m_stopping = false;
    std::thread m_checker;
};
