#include "core/system/SingleInstance.h"
#include "core/text/TextConv.h"
#include "platform/os/Activation.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(SingleInstance, KeyAndMutexName) {
    EXPECT_EQ(Md5HexUpper("abc", false), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Md5HexUpper("ABC", true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_NE(Md5HexUpper("ABC", false), "900150983CD24FB0D6963F7D28E17F72");

    const std::wstring key = MakeInstanceKey(L"C:\\Games\\VKR");
    EXPECT_EQ(key, L"QZOrvance_" + Utf8ToWide(Md5HexUpper("c:\\games\\vkr", false)));
    EXPECT_EQ(key.size(), 42u);
    EXPECT_EQ(MakeInstanceKey(L"c:\\games\\vkr"), key);
    EXPECT_NE(MakeInstanceKey(L"C:\\Games\\VKR\\"), key);
    // The path is hashed in its GB18030 form.
    EXPECT_EQ(MakeInstanceKey(L"/游戏/VKR"),
              L"QZOrvance_" + Utf8ToWide(Md5HexUpper(WideToGb18030(L"/游戏/vkr"), false)));

    SetInstanceKey(L"");
    EXPECT_EQ(MakeInstanceMutexName(), L"Global\\");
    SetInstanceKey(L"a\\b");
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
    const std::wstring name = L"Global\\" + MakeInstanceKey(dir.wide());
};

TEST_F(SingleInstanceProcesses, SecondLauncherIsRefusedUntilTheFirstIsKilled) {
    testsupport::ChildProcess first([this](testsupport::ChildProcess& self) {
        InstanceMutexHandle held = CreateInstanceMutex(name);
        self.Tell(held ? "held" : "refused");
        pause();
        return 0;
    });
    ASSERT_EQ(first.Listen(), "held");
    EXPECT_EQ(CreateInstanceMutex(name), nullptr);

    first.KillAndWait(SIGKILL);
    InstanceMutexHandle mine = CreateInstanceMutex(name);
    ASSERT_NE(mine, nullptr);
    CloseInstanceMutex(mine);
    EXPECT_EQ(mine, nullptr);
    CloseInstanceMutex(mine); // twice is harmless
    EXPECT_NE(CreateInstanceMutex(name), nullptr);
}

TEST_F(SingleInstanceProcesses, ActivationReachesTheRunningLauncher) {
    const std::wstring key = MakeInstanceKey(dir.wide());
    SetInstanceKey(key);
    ActivateExistingInstance(); // nobody listens yet: returns without effect
    EXPECT_FALSE(platform::RequestActivation(key));

    // A socket file left behind by a crashed launcher does not stop the next one from listening.
    std::filesystem::create_directories(dir / "runtime");
    testsupport::WriteFile(platform::ActivationSocketPath(key), "stale");

    testsupport::ChildProcess running([&](testsupport::ChildProcess& self) {
        const bool listening = platform::StartActivationListener(key, [&self] { self.Tell("restored"); });
        self.Tell(listening ? "listening" : "failed");
        pause();
        return 0;
    });
    ASSERT_EQ(running.Listen(), "listening");
    ActivateExistingInstance();
    EXPECT_EQ(running.Listen(), "restored");
    SetInstanceKey({});
}

TEST_F(SingleInstanceProcesses, ListenerStopsAndEmptyKeysAreRefused) {
    const std::wstring key = MakeInstanceKey(dir.wide());
    std::atomic<int> restores{0};
    EXPECT_FALSE(platform::StartActivationListener(L"", [&] { ++restores; }));
    ASSERT_TRUE(platform::StartActivationListener(key, [&] { ++restores; }));
    EXPECT_FALSE(platform::StartActivationListener(key, [&] { ++restores; })); // one listener per process
    EXPECT_TRUE(platform::RequestActivation(key));
    EXPECT_EQ(restores.load(), 1);
    platform::StopActivationListener();
    EXPECT_FALSE(platform::RequestActivation(key));
    platform::StopActivationListener();
}

} // namespace
