/*
 * Checks that a named lock admits one holder at a time, and that lock names turn into file paths
 * that stay inside a chosen folder. The fixture points both root variables at a temporary
 * directory before a test body runs, so the locks land there. One test takes, refuses, releases
 * and retakes real locks; the other only compares computed paths.
 */
#include "platform/os/NamedLock.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class NamedLockTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv machine{"LAUNCHER_MACHINE_ROOT", (dir / "machine").string()};
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "runtime").string()};
};

TEST_F(NamedLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    for (const std::wstring name : {L"Global\\QZOrvance_ABC", L"Local\\slot1", L"plain"}) {
        platform::NamedLock first(name);
        ASSERT_EQ(first.state(), platform::NamedLockState::Held) << platform::LockFilePath(name);
        platform::NamedLock second(name);
        EXPECT_EQ(second.state(), platform::NamedLockState::HeldElsewhere);
        first.Release();
        EXPECT_EQ(first.state(), platform::NamedLockState::Released);
        // The first object is still in scope, so this shows that Release itself frees the name,
        // without waiting for the destructor.
        platform::NamedLock third(name);
        EXPECT_TRUE(third.held());
    }
}

TEST_F(NamedLockTest, NamesBecomeDistinctFileNamesInsideTheirFolder) {
    const std::string locks = (dir / "machine" / "locks").string() + "/";
    const std::string runtimeDir = (dir / "runtime").string() + "/";
    struct Case {
        std::wstring name;
        std::string expected;
    };
    // Escaping the percent sign too keeps names apart: "a/b" gives a%2Fb, while a literal "a%2Fb"
    // gives a%252Fb. Dots and backslashes left after the prefix are escaped as well, so no ".."
    // can climb out of the folder.
    const Case cases[] = {
        {L"Global\\QZOrvance_0A", locks + "QZOrvance_0A.lock"},
        {L"Global\\..\\..\\etc/passwd", locks + "%2E%2E%5C%2E%2E%5Cetc%2Fpasswd.lock"},
        {L"Global\\a/b", locks + "a%2Fb.lock"},
        {L"Global\\a%2Fb", locks + "a%252Fb.lock"},
        {L"Local\\x", runtimeDir + "vudazezore-x.lock"},
        {L"登录", runtimeDir + "vudazezore-%E7%99%BB%E5%BD%95.lock"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::LockFilePath(c.name), c.expected);
}

} // namespace
