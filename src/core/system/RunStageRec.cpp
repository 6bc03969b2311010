/*
 * Measures the start-up stages of a first-time player and keeps how each ended. SetNewPlayer has
 * to come first, then Start, which lays out fresh records and begins stage 0; BeginStage and
 * EndStage then fill them in by index. Calls made out of that order return without effect. The
 * records have no lock; only the tick source is atomic.
 */
#include "core/system/RunStageRec.h"

#include <atomic>

#include "platform/os/Tick.h"

#include <array>
#include <cstdlib>

namespace {

std::atomic<CQzRunStageRec::TickSource> g_tickSource{nullptr};

int32_t CurrentTick() {
    const CQzRunStageRec::TickSource source = g_tickSource;
    return static_cast<int32_t>(source != nullptr ? source() : GetTickCount());
}

// Fields follow the order of StageRecord. Stages 2, 6 and 7 have start -1 and no time name, so
// they keep only an end value; stage 0 has no value name, so its value stays -1.
const std::array<StageRecord, CQzRunStageRec::kStageCount> kTemplate = {{
    {0, 0, 0, "", "at", -1},
    {1, 0, 0, "s", "lt", 0},
    {2, -1, 0, "c", "", 0},
    {3, 0, 0, "wd", "wdt", 0},
    {4, 0, 0, "ltf", "lt", 0},
    {5, 0, 0, "rtf", "rt", 0},
    {6, -1, 0, "cr", "", 0},
    {7, -1, 0, "cst", "", 0},
}};

} // namespace

CQzRunStageRec& CQzRunStageRec::GetInstance() {
    static CQzRunStageRec* instance = new CQzRunStageRec();
    return *instance;
}

void CQzRunStageRec::SetTickSource(TickSource source) {
    g_tickSource = source;
}

bool CQzRunStageRec::IsTimed(const StageRecord& record) {
    return record.startTick != -1 && !record.timeName.empty();
}

void CQzRunStageRec::SetNewPlayer(const std::string& firstRunUrl) {
    setenv("IsNewPlayer", "1", 1);
    m_recording = true;
    // firstRunUrl() hands out a reference to this very member, so a caller may pass it back in.
    if (&firstRunUrl != &m_firstRunUrl)
        m_firstRunUrl = firstRunUrl;
}

void CQzRunStageRec::Start(int runKind) {
    if (!m_recording)
        return;
    m_runKind = runKind;
    // Replaces the records of an earlier Start. Until the first one the list is empty, which is
    // how the index checks turn early calls away.
    m_stages.assign(kTemplate.begin(), kTemplate.end());
    BeginStage(0);
}

// Indexes outside the eight records (or calls before Start) are ignored.
void CQzRunStageRec::BeginStage(int index) {
    if (!m_recording || index < 0 || static_cast<size_t>(index) >= m_stages.size())
        return;
    StageRecord& record = m_stages[index];
    if (IsTimed(record))
        record.startTick = CurrentTick();
}

// Time and value are handled independently, so an untimed stage still stores its value. Ending a
// stage again measures from the same start and overwrites both.
void CQzRunStageRec::EndStage(int index, int value) {
    if (!m_recording || index < 0 || static_cast<size_t>(index) >= m_stages.size())
        return;
    StageRecord& record = m_stages[index];
    if (IsTimed(record)) {
        // Wrapping 32-bit difference, as the tick counter itself wraps.
        const int32_t elapsed =
            static_cast<int32_t>(static_cast<uint32_t>(CurrentTick()) - static_cast<uint32_t>(record.startTick));
        // A start at 0xFFFFFFF0 and an end at 0x10 give 32 ms across the wrap. A difference of
        // 2^31 or more turns negative and is stored as 0.
        record.elapsedMs = elapsed < 0 ? 0 : elapsed;
    }
    if (!record.valueName.empty())
        record.value = value;
}

// Any non-empty text counts, even "0".
bool IsNewPlayerEnv() {
    const char* value = std::getenv("IsNewPlayer");
    return value != nullptr && value[0] != '\0';
}
