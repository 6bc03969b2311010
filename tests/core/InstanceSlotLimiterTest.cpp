/*
 * Checks how running clients share numbered slots through named locks: which slot a claim gets,
 * what InstanceIdx then says, where the lock file lies and how long a started process keeps the
 * claim. The fixture points XDG_RUNTIME_DIR at a temporary folder, where the lock files are
 * expected. Acquire claims a slot and writes its number to the environment, RunProcessAndWait may
 * pass the lock on to the child, and Release ends the launcher's own hold. CountRunning then shows
 * what is still held, whoever holds it.
 */
#include "core/system/InstanceSlotLimiter.h"
#include "core/system/ProcessStart.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using platform::NamedLock;

// "<unset>" keeps a missing variable apart from an empty one, which the Release test relies on.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "<unset>" : value;
}

class InstanceSlotLimiterTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Built from dir, so dir has to stay declared above it: members are initialised in declaration
    // order.
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "runtime").string()};
    // A marker value: if it is still there after Acquire, the refused claim wrote nothing.
    testsupport::ScopedEnv index{"InstanceIdx", "untouched"};
    const std::wstring prefix = MakeSlotPrefix(L"1001");
};

TEST_F(InstanceSlotLimiterTest, ClaimsTheLowestFreeSlotWithinTheLimit) {
    struct Case {
        const char* what;
        int maxRunning;
        // Goes to Acquire only; the held locks are named with the fixture's prefix.
        std::wstring prefix;
        int held; // slots 0..held-1 taken by running clients
        int result;
        std::string index;
    };
    // With slots 0 and 1 held, a limit of 3 leaves room and the claim gets index 2, while a limit
    // of 2 is already used up. Zero means no limit, but a negative limit refuses even when nothing
    // runs.
    const Case cases[] = {
        {"no limit", 0, prefix, 2, 1, "2"},
        {"limit not reached", 3, prefix, 2, 1, "2"},
        {"limit reached, nothing tried", 2, prefix, 2, 0, "untouched"},
        {"negative limit never claims", -1, prefix, 0, 0, "untouched"},
        {"empty prefix is off", 0, L"", 0, 0, "untouched"},
    };
    for (const Case& c : cases) {
        // An earlier case that succeeded has left its slot number here.
        setenv("InstanceIdx", "untouched", 1);
        // Lives for one round of the loop, so the locks are free again before the next case
        // starts.
        std::vector<std::unique_ptr<NamedLock>> clients;
        for (int i = 0; i < c.held; ++i)
            clients.push_back(std::make_unique<NamedLock>(prefix + L"_" + std::to_wstring(i)));
        InstanceSlotLimiter limiter(20, c.maxRunning);
        EXPECT_EQ(limiter.Acquire(c.prefix), c.result) << c.what;
        EXPECT_EQ(Env("InstanceIdx"), c.index) << c.what;
        // The limiter's own claim counts too: 2 held plus result 1 gives 3. Without a prefix it
        // finds nothing to count.
        EXPECT_EQ(limiter.CountRunning(), c.prefix.empty() ? 0 : c.held + c.result) << c.what;
    }
    EXPECT_EQ(InstanceSlotLimiter(0, 0, prefix).CountRunning(), 0);
}

TEST_F(InstanceSlotLimiterTest, TwentyFirstInstanceIsRefused) {
    // The limiters must stay alive, since destroying one frees its slot.
    std::vector<std::unique_ptr<InstanceSlotLimiter>> games;
    for (int i = 0; i < 20; ++i) {
        games.push_back(std::make_unique<InstanceSlotLimiter>(20, 0));
        ASSERT_EQ(games.back()->Acquire(prefix), 1);
        EXPECT_EQ(Env("InstanceIdx"), std::to_string(i));
    }
    InstanceSlotLimiter twentyFirst(20, 0);
    EXPECT_EQ(twentyFirst.Acquire(prefix), 0);
    EXPECT_EQ(twentyFirst.CountRunning(), 20);

    // One game ends: its slot is the one handed out next.
    games[7].reset();
    // The empty prefix falls back to the one from the refused call above; a limiter that was never
    // given one would return 0 here.
    EXPECT_EQ(twentyFirst.Acquire(L""), 1);
    EXPECT_EQ(Env("InstanceIdx"), "7");
}

TEST_F(InstanceSlotLimiterTest, ReleaseEmptiesTheIndexEvenWithoutASlot) {
    InstanceSlotLimiter limiter(20, 0, prefix);
    // The variable is set to an empty string, not removed, or Env would return "<unset>".
    limiter.Release();
    EXPECT_EQ(Env("InstanceIdx"), "");
}

TEST_F(InstanceSlotLimiterTest, ServerDataCannotMoveTheLockFileOutOfItsFolder) {
    InstanceSlotLimiter limiter(20, 0);
    // The claim must still succeed with separators and ".." in the prefix; what matters is that
    // the lock file ends up directly in the runtime folder.
    ASSERT_EQ(limiter.Acquire(MakeSlotPrefix(L"../../x y/\\z")), 1);
    const std::filesystem::path file = platform::LockFilePath(limiter.SlotName(0));
    EXPECT_EQ(file.parent_path(), dir / "runtime");
    EXPECT_TRUE(std::filesystem::exists(file));
}

// The claimed slot is handed over only in the child started to inherit it: the launcher's own descriptor stays
// close-on-exec, so a program started by another thread meanwhile (a browser, a web process) never holds it.
TEST_F(InstanceSlotLimiterTest, ClaimedSlotStaysCloseOnExecInTheLauncher) {
    InstanceSlotLimiter limiter(20, 0);
    ASSERT_EQ(limiter.Acquire(prefix), 1);
    const std::filesystem::path lock = platform::LockFilePath(limiter.SlotName(0));
    // The limiter does not hand out its descriptor here, so it is found by looking for the link in
    // /proc/self/fd that points at the lock file. -1 means no match and stops the test before
    // fcntl.
    int held = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // On failure the overload with an error code returns an empty path, which cannot match the
        // lock, so an entry that can't be read is passed over.
        if (std::filesystem::read_symlink(entry.path(), error) == lock)
            held = std::stoi(entry.path().filename().string());
    }
    ASSERT_GE(held, 0);
    EXPECT_NE(fcntl(held, F_GETFD) & FD_CLOEXEC, 0);
}

// A started game keeps the slot through the inherited lock after the launcher let go of its own hold, and
// the slot is free again as soon as the game ends, whether it exits or is killed.
TEST_F(InstanceSlotLimiterTest, StartedGameHoldsItsSlotUntilItEnds) {
    const auto game = dir / "game" / "game.sh";
    std::filesystem::create_directories(game.parent_path());
    // The report is written under a temporary name and then renamed, so once it exists it is
    // complete. The loop ends after 1000 sleeps of 0.01 s, about ten seconds, if no stop file
    // appears.
    testsupport::WriteFile(game, "#!/bin/sh\n"
                                 "echo \"$$ $(pwd) $InstanceIdx\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n"
                                 "i=0\n" // bounded, so a failed test leaves no process behind
                                 "while [ ! -e \"$1.stop\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n");
    std::filesystem::permissions(game, std::filesystem::perms::owner_all);

    struct Case {
        const char* what;
        bool inherit;
        bool kill;
    };
    const Case cases[] = {{"exits", true, false}, {"killed", true, true}, {"not inherited", false, false}};
    int run = 0;
    for (const Case& c : cases) {
        // A new name for each case, as a report left by an earlier case would end the wait below
        // too soon.
        const std::string report = (dir / ("report" + std::to_string(run++))).string();
        InstanceSlotLimiter limiter(20, 0);
        ASSERT_EQ(limiter.Acquire(prefix), 1);
        ASSERT_TRUE(
            RunProcessAndWait(game.wstring(), L"\"" + std::filesystem::path(report).wstring() + L"\"", c.inherit, 0))
            << c.what;
        // From here on, whatever CountRunning finds is the child's hold: 1 if it inherited the
        // lock, otherwise 0.
        limiter.Release();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(report); })) << c.what;

        int pid = 0;
        char folder[512] = {};
        int slot = -1;
        // 511 characters leave room for the terminating zero in folder. The conversion stops at
        // white space, so the temporary path must not contain a blank.
        ASSERT_EQ(std::sscanf(testsupport::ReadFile(report).c_str(), "%d %511s %d", &pid, folder, &slot), 3);
        EXPECT_EQ(std::string(folder), game.parent_path().string()) << c.what;
        EXPECT_EQ(slot, 0) << c.what;
        EXPECT_EQ(limiter.CountRunning(), c.inherit ? 1 : 0) << c.what;

        if (c.kill)
            kill(pid, SIGKILL);
        else
            testsupport::WriteFile(report + ".stop", "");
        EXPECT_TRUE(testsupport::WaitUntil([&] { return limiter.CountRunning() == 0; })) << c.what;
        // Signal 0 sends nothing and only probes the pid; a zombie would still be found, so this
        // fails until the child has been waited for.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return kill(pid, 0) != 0; })) << c.what; // ended and reaped
    }
}

} // namespace
