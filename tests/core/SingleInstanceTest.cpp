/*
 * Checks what keeps one launcher running per folder: a key hashed from the folder's path, a named
 * mutex built on the key, and a socket through which a second start asks the first to restore its
 * window. Where the first launcher must be a separate process, a ChildProcess plays it and reports
 * through Tell and Listen; other tests run the listener here and some write raw bytes to it.
 * SetInstanceKey changes state that outlives a test, so its users put the empty key back, and a
 * listener started here is stopped before its test ends.
 */
#include "core/system/SingleInstance.h"
#include "core/text/TextConv.h"
#include "platform/os/Activation.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(SingleInstance, KeyAndMutexName) {
    EXPECT_EQ(Md5HexUpper("abc", false), "900150983CD24FB0D6963F7D28E17F72");
    // With true the text is lower-cased before hashing, so "ABC" gives the digest of "abc".
    EXPECT_EQ(Md5HexUpper("ABC", true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_NE(Md5HexUpper("ABC", false), "900150983CD24FB0D6963F7D28E17F72");

    const std::wstring key = MakeInstanceKey(L"C:\\Games\\VKR");
    EXPECT_EQ(key, L"QZOrvance_" + Utf8ToWide(Md5HexUpper("c:\\games\\vkr", false)));
    // Ten characters of prefix and 32 hex digits.
    EXPECT_EQ(key.size(), 42u);
    EXPECT_EQ(MakeInstanceKey(L"c:\\games\\vkr"), key);
    // Case is folded but a trailing backslash is not trimmed, so the same folder written with one
    // gets a different key.
    EXPECT_NE(MakeInstanceKey(L"C:\\Games\\VKR\\"), key);
    // The path is hashed in its GB18030 form.
    EXPECT_EQ(MakeInstanceKey(L"/游戏/VKR"),
              L"QZOrvance_" + Utf8ToWide(Md5HexUpper(WideToGb18030(L"/游戏/vkr"), false)));

    SetInstanceKey(L"");
    EXPECT_EQ(MakeInstanceMutexName(), L"Global\\");
    SetInstanceKey(L"a\\b");
    // In a Windows object name a backslash may only end the namespace prefix, so one inside the
    // key becomes an underscore.
    EXPECT_EQ(MakeInstanceMutexName(), L"Global\\a_b");
    SetInstanceKey(std::wstring(300, L'k'));
    EXPECT_EQ(MakeInstanceMutexName(), std::wstring(260, L'k'));
    SetInstanceKey(key);
    EXPECT_EQ(MakeInstanceMutexName(), L"Global\\" + key);
    SetInstanceKey({});
}

class SingleInstanceProcesses : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv machine{"LAUNCHER_MACHINE_ROOT", (dir / "machine").string()};
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "runtime").string()};
    // Derived from the temporary directory, so the name does not clash with that of a launcher
    // installed on the same machine.
    const std::wstring name = L"Global\\" + MakeInstanceKey(dir.wide());
};

TEST_F(SingleInstanceProcesses, SecondLauncherIsRefusedUntilTheFirstIsKilled) {
    testsupport::ChildProcess first([this](testsupport::ChildProcess& self) {
        InstanceMutexHandle held = CreateInstanceMutex(name);
        self.Tell(held ? "held" : "refused");
        // Sleeps with the mutex held until the parent kills it, so the process's death is what
        // frees the name.
        pause();
        return 0;
    });
    // Waiting for the report puts the two processes in order; without it, the call below could
    // take the mutex first.
    ASSERT_EQ(first.Listen(), "held");
    EXPECT_EQ(CreateInstanceMutex(name), nullptr);

    // SIGKILL cannot be caught, so no destructor or handler gets to release the mutex. Waiting for
    // the end makes sure the process is gone before the next try.
    first.KillAndWait(SIGKILL);
    InstanceMutexHandle mine = CreateInstanceMutex(name);
    ASSERT_NE(mine, nullptr);
    CloseInstanceMutex(mine);
    // Closing also sets the caller's handle to null.
    EXPECT_EQ(mine, nullptr);
    CloseInstanceMutex(mine); // twice is harmless
    EXPECT_NE(CreateInstanceMutex(name), nullptr);
}

TEST_F(SingleInstanceProcesses, ActivationReachesTheRunningLauncher) {
    const std::wstring key = MakeInstanceKey(dir.wide());
    // ActivateExistingInstance takes no key and works from the one set here; the platform
    // functions are given theirs directly.
    SetInstanceKey(key);
    ActivateExistingInstance(); // nobody listens yet: returns without effect
    EXPECT_FALSE(platform::RequestActivation(key));

    // A socket file left behind by a crashed launcher does not stop the next one from listening.
    std::filesystem::create_directories(dir / "runtime");
    testsupport::WriteFile(platform::ActivationSocketPath(key), "stale");

    // The child reports once whether it listens and then once for each activation, so the Listen
    // calls below read the messages in that order.
    testsupport::ChildProcess running([&](testsupport::ChildProcess& self) {
        const bool listening = platform::StartActivationListener(
            key, [&self](uint32_t startTime) { self.Tell("restored at " + std::to_string(startTime)); });
        self.Tell(listening ? "listening" : "failed");
        pause();
        return 0;
    });
    ASSERT_EQ(running.Listen(), "listening");
    ActivateExistingInstance();
    // Zero is what arrives when the second start has no startup time to hand on.
    EXPECT_EQ(running.Listen(), "restored at 0");
    // Started from a panel, the second start hands on the time of the player's click.
    {
        // The inner braces end the variable's life right after the call. The digits after _TIME
        // give 4242.
        const testsupport::ScopedEnv startup("DESKTOP_STARTUP_ID", "xfce4-panel-1234-host-Vudazezore-0_TIME4242");
        ActivateExistingInstance();
    }
    EXPECT_EQ(running.Listen(), "restored at 4242");
    SetInstanceKey({});
}

TEST(SingleInstance, StartupTimeIsTheDigitsAfterTheLastTimeMark) {
    // A malformed time gives 0, the same as none at all. The digits must run to the very end of
    // the id: "a_TIME12ab" fails, and "a_TIME00000000001" fails on its 11 digits although its
    // value would be 1.
    const struct {
        const char* id;
        uint32_t time;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"no-time-in-it", 0},
        {"xfce4-panel-1234-host-Vudazezore-0_TIME98765", 98765},
        {"_TIME0", 0},
        {"a_TIME1_TIME2", 2},
        {"a_TIME4294967295", 4294967295u},
        {"a_TIME4294967296", 0},  // past 32 bits
        {"a_TIME00000000001", 0}, // more than 10 digits
        {"a_TIME", 0},
        {"a_TIME12ab", 0},
        {"a_TIME+5", 0},
        {"a_TIME-5", 0},
        {"a_TIME 5", 0},
        {"a_TIME5\n", 0},
    };
    for (const auto& one : cases)
        EXPECT_EQ(platform::StartupTimeOf(one.id), one.time) << (one.id ? one.id : "(none)");
}

TEST_F(SingleInstanceProcesses, ListenerStopsAndEmptyKeysAreRefused) {
    const std::wstring key = MakeInstanceKey(dir.wide());
    // The callback runs on the listener's side while this thread waits in RequestActivation, so
    // the counter is atomic.
    std::atomic<int> restores{0};
    EXPECT_FALSE(platform::StartActivationListener(L"", [&](uint32_t) { ++restores; }));
    ASSERT_TRUE(platform::StartActivationListener(key, [&](uint32_t) { ++restores; }));
    EXPECT_FALSE(platform::StartActivationListener(key, [&](uint32_t) { ++restores; })); // one listener per process
    EXPECT_TRUE(platform::RequestActivation(key));
    // The count is already 1 when the request returns, so the answer goes out only after the
    // callback has run.
    EXPECT_EQ(restores.load(), 1);
    // The callback refers to a local counter, so the listener has to stop before the test returns.
    // Stopping again below, with nothing running, is allowed.
    platform::StopActivationListener();
    EXPECT_FALSE(platform::RequestActivation(key));
    platform::StopActivationListener();
}

// A connection to the activation socket of `key` that sends nothing yet; -1 when it cannot connect.
int ConnectToListener(const std::wstring& key) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = platform::ActivationSocketPath(key);
    // Copies the path with its terminator but leaves the last byte of sun_path alone. That byte
    // was zeroed above, so even a path cut to fit stays terminated.
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Asks without blocking whether the other end has closed. recv gives 0 after an orderly close and
// fails with EAGAIN while the peer is merely silent; other errors, such as a reset, count as hung
// up. A byte that does arrive is consumed and means still open.
bool HungUpOn(int fd) {
    char byte = 0;
    const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Whatever a connection sends, only the request, bare or with a startup time of digits alone, restores the window;
// anything else is hung up on unanswered.
TEST_F(SingleInstanceProcesses, OnlyTheRequestWithAPlainTimeRestores) {
    const std::wstring key = MakeInstanceKey(dir.wide());
    // Guards restored, which the callback fills from outside this thread.
    std::mutex lock;
    std::vector<uint32_t> restored;
    ASSERT_TRUE(platform::StartActivationListener(key, [&](uint32_t startTime) {
        std::lock_guard guard(lock);
        restored.push_back(startTime);
    }));
    // The form is exact: "restore", then either the newline or one space, digits that fit 32 bits
    // and the newline. An empty optional marks a refusal, because 0 is the valid result of the
    // bare request.
    const struct {
        std::string line;
        std::optional<uint32_t> time; // nothing: refused
    } cases[] = {
        {"restore\n", 0},
        {"restore 4242\n", 4242},
        {"restore 4294967295\n", 4294967295u},
        {"restore 4294967296\n", {}},
        {"restore 42x\n", {}},
        {"restore -1\n", {}},
        {"restore \n", {}},
        {"restore  42\n", {}},
        {"restore 42 43\n", {}},
        {"restored\n", {}},
        {"restore\r\n", {}},
    };
    for (const auto& one : cases) {
        // A new connection for each case, since one ends with its answer or hang-up.
        const int fd = ConnectToListener(key);
        ASSERT_GE(fd, 0);
        // MSG_NOSIGNAL turns a write to a closed connection into an error; the SIGPIPE raised
        // otherwise would end the test program.
        ASSERT_EQ(send(fd, one.line.data(), one.line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(one.line.size()));
        // The answer, or the hang-up: recv blocks until one comes.
        char answer[16] = {};
        const ssize_t got = recv(fd, answer, sizeof answer - 1, 0);
        close(fd);
        // No further wait is needed: the answer follows the callback, so restored is already up to
        // date.
        std::lock_guard guard(lock);
        if (one.time) {
            EXPECT_EQ(std::string(answer, got > 0 ? static_cast<size_t>(got) : 0), "done\n") << one.line;
            EXPECT_EQ(restored, std::vector<uint32_t>{*one.time}) << one.line;
        } else {
            // 0 is an orderly close and -1 a reset, which can happen when the peer closes with
            // data still unread.
            EXPECT_LE(got, 0) << one.line;
            EXPECT_TRUE(restored.empty()) << one.line;
        }
        // Emptied so that the next case sees its own restores alone.
        restored.clear();
    }
    platform::StopActivationListener();
}

TEST_F(SingleInstanceProcesses, SlowClientsHoldUpNeitherASecondStartNorTheListener) {
    const std::wstring key = MakeInstanceKey(dir.wide());
    std::atomic<int> restores{0};
    ASSERT_TRUE(platform::StartActivationListener(key, [&](uint32_t) { ++restores; }));
    // More clients that connect and say nothing than the listener keeps waiting at one time, and one that
    // sends the request a byte at a time, slower than the listener allows.
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(ConnectToListener(key));
        ASSERT_GE(silent.back(), 0);
    }
    const int trickling = ConnectToListener(key);
    ASSERT_GE(trickling, 0);
    std::atomic<bool> cutShort{false};
    // Eight bytes with 600 ms between them put the newline about 4.2 seconds after the first byte.
    // HungUpOn is asked before each send, because a send can still succeed just after the peer has
    // closed.
    std::thread trickle([&] {
        for (const char byte : std::string("restore\n")) {
            if (HungUpOn(trickling) || send(trickling, &byte, 1, MSG_NOSIGNAL) != 1) {
                cutShort = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
    });

    // A second start meanwhile is answered at once.
    EXPECT_TRUE(platform::RequestActivation(key));
    // Exactly one restore: the trickled request is not complete and must not count.
    EXPECT_EQ(restores.load(), 1);

    // Every slow client is hung up on, the trickling one before its request was whole.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        // A closed connection goes on reporting its end, so clients found hung up in one try still
        // count in the next.
        for (int fd : silent)
            if (!HungUpOn(fd))
                return false;
        return true;
    }));
    // The thread still uses the trickling descriptor, so it has to finish before that is closed
    // and before cutShort gives its final value.
    trickle.join();
    EXPECT_TRUE(cutShort);
    EXPECT_EQ(restores.load(), 1);
    // Hanging up on the slow clients must leave the listener serving, so one more request raises
    // the count to 2.
    EXPECT_TRUE(platform::RequestActivation(key));
    EXPECT_EQ(restores.load(), 2);
    for (int fd : silent)
        close(fd);
    close(trickling);
    platform::StopActivationListener();
}

} // namespace
