/*
 * Runs several lookups on parallel threads and hands back the index of the first that succeeds.
 * Run creates a shared Round, starts the threads and sleeps on the round's condition; each ending
 * lookup updates the counters there and wakes it. m_lock guards the lists of threads and rounds,
 * while the round's own lock guards one round's result, so lookups finish without needing m_lock.
 */
#include "core/web/LookupRace.h"

#include "core/text/Logger.h"

#include <condition_variable>
#include <system_error>

namespace web {

// What the waiting caller and the lookups of one round share; the lookups hold it, so it stays valid after
// the caller has returned.
struct LookupRace::Round {
    std::mutex lock;
    std::condition_variable changed;
    size_t ended = 0;
    int winner = -1;
};

LookupRace::~LookupRace() {
    GiveUpAndJoin();
}

// GiveUp goes first: once it has set the flag under m_lock, Run adds no more threads, so the
// swapped list is complete. Joining outside the lock keeps Running and Run from blocking
// meanwhile.
void LookupRace::GiveUpAndJoin() {
    GiveUp();
    std::list<Runner> runners;
    {
        std::lock_guard guard(m_lock);
        runners.swap(m_runners);
    }
    for (Runner& runner : runners)
        runner.thread.join();
}

void LookupRace::Reap(bool all) {
    for (auto it = m_runners.begin(); it != m_runners.end();) {
        if (all || it->ended->load()) {
            it->thread.join();
            it = m_runners.erase(it);
        } else {
            ++it;
        }
    }
}

void LookupRace::GiveUp() {
    std::list<std::weak_ptr<Round>> rounds;
    {
        std::lock_guard guard(m_lock);
        m_giveUp = true;
        rounds.swap(m_rounds);
    }
    for (const auto& weak : rounds) {
        if (const auto round = weak.lock()) {
            // m_giveUp is set without this lock, so a waiter may have just tested it and not yet
            // be asleep; taking the lock first keeps the wake-up from being lost.
            std::lock_guard guard(round->lock);
            round->changed.notify_all();
        }
    }
}

size_t LookupRace::Running() {
    std::lock_guard guard(m_lock);
    Reap(false);
    return m_runners.size();
}

int LookupRace::Run(std::vector<Lookup> lookups, std::chrono::milliseconds limit) {
    auto round = std::make_shared<Round>();
    size_t started = 0;
    {
        std::lock_guard guard(m_lock);
        Reap(false);
        if (m_giveUp)
            return -1;
        std::erase_if(m_rounds, [](const auto& weak) { return weak.expired(); });
        m_rounds.push_back(round);
        for (size_t i = 0; i < lookups.size(); ++i) {
            auto ended = std::make_shared<std::atomic<bool>>(false);
            try {
                std::thread thread([this, round, ended, i, lookup = std::move(lookups[i])] {
                    const bool answered = lookup(m_giveUp);
                    {
                        std::lock_guard roundGuard(round->lock);
                        ++round->ended;
                        if (answered && round->winner < 0)
                            round->winner = static_cast<int>(i);
                        round->changed.notify_all();
                    }
                    *ended = true;
                });
                m_runners.push_back({std::move(thread), std::move(ended)});
                ++started;
            } catch (const std::system_error&) {
                LogLine(L"查询线程启动失败");
            }
        }
    }
    if (started == 0)
        return -1;
    std::unique_lock wait(round->lock);
    // Counts against the threads really started: with three lookups and one failed thread, two
    // endings finish the wait, not three.
    round->changed.wait_for(wait, limit,
                            [&] { return round->winner >= 0 || round->ended >= started || m_giveUp.load(); });
    return round->winner;
}

} // namespace web
