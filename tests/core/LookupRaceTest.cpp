#include "core/web/LookupRace.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using web::LookupRace;

// A lookup that only ends when the race gives up; counts its ends in `ended`.
LookupRace::Lookup Stalling(std::atomic<int>& ended) {
    return [&ended](const std::atomic<bool>& giveUp) {
        testsupport::WaitUntil([&] { return giveUp.load(); }, 1h);
        ++ended;
        return true; // an answer after giving up is never taken
    };
}

TEST(LookupRace, FirstAnswerWinsWhileSlowerLookupsGoOn) {
    std::atomic<int> ended{0};
    {
        LookupRace race;
        const int winner = race.Run({Stalling(ended), [](const std::atomic<bool>&) { return false; },
                                     [](const std::atomic<bool>&) { return true; }},
                                    1h);
        EXPECT_EQ(winner, 2);
        EXPECT_EQ(ended, 0) << "the stalled lookup still runs";
    }
    EXPECT_EQ(ended, 1) << "the race told it to give up and joined it";
}

TEST(LookupRace, NoAnswerEndsWhenAllLookupsHaveEnded) {
    LookupRace race;
    auto fails = [](const std::atomic<bool>&) { return false; };
    EXPECT_EQ(race.Run({fails, fails}, 1h), -1);
    EXPECT_EQ(race.Run({}, 1h), -1);
}

TEST(LookupRace, LimitEndsTheWaitAndLaterRoundsReapEndedThreads) {
    std::atomic<bool> release{false};
    std::atomic<int> ended{0};
    LookupRace race;
    auto held = [&](const std::atomic<bool>&) {
        testsupport::WaitUntil([&] { return release.load(); });
        ++ended;
        return true;
    };
    EXPECT_EQ(race.Run({held}, 20ms), -1);
    EXPECT_EQ(race.Running(), 1u);

    release = true;
    EXPECT_EQ(race.Run({[](const std::atomic<bool>&) { return true; }}, 1h), 0);
    // The earlier round's thread ends now; a later look joins it.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ended == 1 && race.Running() == 0; }));
}

} // namespace
