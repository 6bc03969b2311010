/*
 * Stores text values through DUzuRezareSetRegistryKey and reads them back with
 * DUzuRezareGetRegistryKey, then uses the platform layer's own registry calls to create values the
 * setter would not write. A failed read has to return false and also empty the caller's string.
 */
#include "core/system/RegistryValues.h"
#include "platform/os/Registry.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class RegistryValuesTest : public ::testing::Test {
protected:
    // Declared before config, whose initializer reads dir.path(); swapping the two members would
    // use the directory before it exists.
    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
};

TEST_F(RegistryValuesTest, TextValueRoundTrip) {
    ASSERT_TRUE(DUzuRezareSetRegistryKey(L"Software\\DUzuRezare", L"Vudazezore_ALL_SelectGameDir", L"/games/登录"));
    // A non-empty start value proves that the read replaces the string instead of appending to it.
    std::wstring value = L"stale";
    ASSERT_TRUE(DUzuRezareGetRegistryKey(L"Software\\DUzuRezare", L"Vudazezore_ALL_SelectGameDir", value));
    EXPECT_EQ(value, L"/games/登录");
    // An empty text is still a stored value: reading it succeeds and gives "", unlike a missing
    // value, where the read returns false.
    ASSERT_TRUE(DUzuRezareSetRegistryKey(L"Software\\DUzuRezare", L"Vudazezore_ALL_SelectGameDir", L""));
    ASSERT_TRUE(DUzuRezareGetRegistryKey(L"Software\\DUzuRezare", L"Vudazezore_ALL_SelectGameDir", value));
    EXPECT_EQ(value, L"");
}

TEST_F(RegistryValuesTest, MissingOrOtherTypedValuesReadAsNothing) {
    std::wstring value = L"stale";
    EXPECT_FALSE(DUzuRezareGetRegistryKey(L"Software\\Missing", L"x", value));
    EXPECT_EQ(value, L"");

    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Typed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD number = 7;
    RegSetValueExW(key, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    // Text written without its terminating NUL still reads as that text.
    const std::wstring bare = L"abc";
    // The byte count covers just the three characters of abc, so no NUL gets stored.
    RegSetValueExW(key, L"bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare.data()),
                   static_cast<DWORD>(bare.size() * sizeof(wchar_t)));
    RegCloseKey(key);
    value = L"stale";
    EXPECT_FALSE(DUzuRezareGetRegistryKey(L"Software\\Typed", L"number", value));
    EXPECT_EQ(value, L"");
    EXPECT_FALSE(DUzuRezareGetRegistryKey(L"Software\\Typed", L"absent", value));
    EXPECT_TRUE(DUzuRezareGetRegistryKey(L"Software\\Typed", L"bare", value));
    EXPECT_EQ(value, L"abc");
}

} // namespace
