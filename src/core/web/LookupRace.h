#pragma once
// Several lookups started at once, each on its own thread; the caller takes the first answer and gives up
// after a limit. Lookups that are still running when the caller has its answer go on in the background
// (a system name lookup cannot be interrupted), but the race owns their threads: it joins the ended ones at
// the next round and, when it goes, tells the rest to give up and joins them. So no lookup outlives the
// object that holds the race; a lookup may use that object's state as long as the race is declared after it.
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace web {

class LookupRace {
public:
    // One lookup: true when it found an answer (which it stores itself). It should look at `giveUp` where it
    // can (libcurl progress, between tries) and return early once it is set.
    using Lookup = std::function<bool(const std::atomic<bool>& giveUp)>;

    LookupRace() = default;
    // GiveUpAndJoin.
    ~LookupRace();
    LookupRace(const LookupRace&) = delete;
    LookupRace& operator=(const LookupRace&) = delete;

    // Starts every lookup and waits until one of them returns true, all have ended, or `limit` has passed.
    // Returns the index of the first lookup that returned true, or -1. Lookups whose thread cannot be created
    // are skipped. Any thread; rounds of several callers may run at once.
    int Run(std::vector<Lookup> lookups, std::chrono::milliseconds limit);
    // Threads of lookups still running (for tests).
    size_t Running();
    // Ends the race for good: every lookup is told to give up, every round waiting in Run returns at once (-1
    // unless it had its answer), and later rounds start nothing. The threads are joined when the race goes.
    void GiveUp();
    bool GaveUp() const { return m_giveUp.load(); }
    // GiveUp, then joins every lookup thread before it returns: for an owner that must know that no lookup
    // runs any more (libcurl's global clean-up follows).
    void GiveUpAndJoin();

private:
    struct Round;
    struct Runner {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    // Joins the threads whose lookup has ended; with `all` every thread. Lock held.
    void Reap(bool all);

    std::mutex m_lock;
    std::list<Runner> m_runners;
    std::list<std::weak_ptr<Round>> m_rounds; // rounds whose caller may still wait
    std::atomic<bool> m_giveUp{false};
};

} // namespace web
