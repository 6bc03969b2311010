#pragma once
// Start-up stage timing of a first-time player: for each of eight stages how long it took and how it ended.
// A first-time player is also marked in the process environment ("IsNewPlayer" = "1") so that a launcher
// started from this one and the game client inherit the mark. For everybody else recording stays off and
// only SetNewPlayer and IsNewPlayerEnv do anything. The records live in memory only.
#include <cstdint>
#include <string>
#include <vector>

struct StageRecord {
    int32_t stageId = 0;
    int32_t startTick = 0; // -1: never timed
    int32_t elapsedMs = 0; // never negative
    std::string valueName; // empty: no end value kept
    std::string timeName;  // empty: not timed
    int32_t value = 0;     // 1 success, 2 failure
};

class CQzRunStageRec {
public:
    static constexpr int kStageCount = 8;

    // The one object of the process, made on first use and never destroyed. The first call comes from the
    // start-up before any worker thread exists. (Tests make objects of their own.)
    static CQzRunStageRec& GetInstance();
    CQzRunStageRec() = default;
    virtual ~CQzRunStageRec() = default;

    // Marks this process as a first-time player's and turns recording on.
    void SetNewPlayer(const std::string& firstRunUrl);
    // 1 for a run of the first-run installer, 2 for a normal run: fresh records, stage 0 begun.
    void Start(int runKind);
    void BeginStage(int index);
    void EndStage(int index, int value);

    const std::string& firstRunUrl() const { return m_firstRunUrl; }
    int runKind() const { return m_runKind; }
    const std::vector<StageRecord>& stages() const { return m_stages; }
    bool recording() const { return m_recording; }

    // Tests replace the tick source (GetTickCount by default); null restores it.
    using TickSource = uint32_t (*)();
    static void SetTickSource(TickSource source);

private:
    static bool IsTimed(const StageRecord& record);

    std::string m_firstRunUrl;
    int32_t m_runKind = -1;
    std::vector<StageRecord> m_stages;
    bool m_recording = false;
};

// True when the environment holds "IsNewPlayer" with a non-empty value.
bool IsNewPlayerEnv();
