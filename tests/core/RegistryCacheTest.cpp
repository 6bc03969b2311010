/*
 * Checks the registry cache that remembers one id per group, and the small registry readers beside
 * it. A cache value is named after the group and holds a file time, an underscore and the id. The
 * group comes from the register URL in the attached configuration, the id from the digits in the
 * program's file name or else from the cache. The clock is fixed and the store lies in a temporary
 * folder, so ages are exact and no user data is touched.
 */
#include "core/system/RegistryCache.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/system/RegistryValues.h"
#include "core/text/MaskedTexts.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// 86,400 seconds times 10,000,000 units per second.
constexpr int64_t kDay = 864'000'000'000LL; // 100-ns units
constexpr int64_t kNow = 133'000'000'000'000'000LL;

int64_t TestClock() {
    return kNow;
}

// The URL goes into the XML as it is, so callers have to write each '&' as "&amp;".
std::string ConfigWithRegisterUrl(const std::string& url) {
    return "<?xml version=\"1.0\"?><root><config><wndregister>" + url + "</wndregister></config></root>";
}

class RegistryCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFileTimeClock(TestClock);
        // The current id outlives a test, so it is cleared before and after each one.
        SetCurrentVavId({});
    }
    void TearDown() override {
        SetFileTimeClock(nullptr);
        SetCurrentVavId({});
        SetAttachedTexts("", "");
    }
    static void Store(const std::string& config, const std::wstring& fileName) {
        SetAttachedTexts("", config);
        StoreVavIdForGid(fileName);
    }
    // A failed ASSERT leaves just this helper, not the test that called it.
    static void Put(const std::wstring& name, const std::wstring& data) {
        ASSERT_TRUE(DUzuRezareSetRegistryKey(kVavIdCacheKey, name, data));
    }
    // Gives just the time part; callers add "_" and the id. A larger age gives an earlier time.
    static std::wstring Stamp(int64_t ageDays) { return std::to_wstring(kNow - ageDays * kDay); }
    // Reads the registry directly, since RegCacheGet would purge expired values before they could
    // be looked at. A value with empty data still counts as present.
    static bool Has(const std::wstring& name, std::wstring* data = nullptr) {
        std::wstring value;
        const bool found = DUzuRezareGetRegistryKey(kVavIdCacheKey, name, value);
        if (data != nullptr)
            *data = value;
        return found;
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
};

TEST_F(RegistryCacheTest, GidIsTakenFromTheLastTwoParameters) {
    struct Case {
        std::string config;
        bool found;
        std::string gid;
    };
    // Just the last two pieces that follow an '&' are searched, in any letter case. In
    // "?a=0&GID=8&b=2" the group is the second from the end and is found; in "?gid=7&b=2&c=3" it
    // comes too early. A group right after the '?' is not found either. Text that is not
    // well-formed XML gives no group.
    const Case cases[] = {
        {ConfigWithRegisterUrl("http://r.test/reg?a=1&amp;gid=7"), true, "7"},
        {ConfigWithRegisterUrl("http://r.test/reg?a=0&amp;GID=8&amp;b=2"), true, "8"},
        {ConfigWithRegisterUrl("http://r.test/reg?GID=8&amp;b=2"), false, ""},
        {ConfigWithRegisterUrl("http://r.test/reg?gid=7"), false, ""},
        {ConfigWithRegisterUrl("http://r.test/reg?gid=7&amp;b=2&amp;c=3"), false, ""},
        {ConfigWithRegisterUrl("http://r.test/reg?a=1&amp;"), false, ""},
        {ConfigWithRegisterUrl(""), false, ""},
        {"<root><config/></root>", false, ""},
        {"<root><config><wndregister>x&gid=1", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string gid;
        SetAttachedTexts("", c.config);
        EXPECT_EQ(GetRegisterGid(gid), c.found) << c.config;
        EXPECT_EQ(gid, c.gid) << c.config;
    }
}

TEST_F(RegistryCacheTest, FileNameDigitsWinAndRenewTheCache) {
    // Ten days old and thus still valid, so the result shows that the file name is preferred to a
    // usable cache entry.
    Put(L"7", Stamp(10) + L"_999");
    Store(ConfigWithRegisterUrl("http://r/?a=1&amp;gid=7"), L"Vudazezore_12345.exe");
    EXPECT_EQ(GetCurrentVavId(), "12345");
    std::wstring data;
    ASSERT_TRUE(Has(L"7", &data));
    // The entry gets the new id and the current time, which starts its 30 days again.
    EXPECT_EQ(data, std::to_wstring(kNow) + L"_12345");
}

TEST_F(RegistryCacheTest, WithoutDigitsTheCachedIdOfTheGroupIsUsedFor30Days) {
    struct Case {
        const wchar_t* fileName;
        int64_t ageDays;
        std::string vavId;
        bool kept;
    };
    const Case cases[] = {
        {L"Vudazezore.exe", 10, "12345", true},       {L"Vudazezore.exe", 31, "", false},
        {L"Vudazezore_12a45.exe", 10, "12345", true}, // tail not all digits: nothing written
        {L"Vudazezore_.exe", 10, "12345", true},      {L".exe", 10, "12345", true},
    };
    for (const Case& c : cases) {
        // Written anew in each round, because the round with the expired entry removes it.
        Put(L"7", Stamp(c.ageDays) + L"_12345");
        // An old current id must not survive: the expired case expects it to be replaced by an
        // empty one.
        SetCurrentVavId("stale");
        Store(ConfigWithRegisterUrl("http://r/?a=0&amp;gid=7&amp;x=1"), c.fileName);
        EXPECT_EQ(GetCurrentVavId(), c.vavId) << c.fileName;
        std::wstring data;
        EXPECT_EQ(Has(L"7", &data), c.kept) << c.fileName;
        if (c.kept) {
            // The time is still the old one, so using a cached id does not prolong its life.
            EXPECT_EQ(data, Stamp(c.ageDays) + L"_12345") << c.fileName;
        }
    }
}

TEST_F(RegistryCacheTest, NoGidChangesNothing) {
    // At 40 days this value is past its limit, and any use of the cache would remove it. That it
    // survives shows that the calls without a group stop before reaching the cache.
    Put(L"7", Stamp(40) + L"_1");
    SetCurrentVavId("kept");
    Store(ConfigWithRegisterUrl("http://r/?a=1"), L"Vudazezore_55.exe");
    Store("", L"Vudazezore_55.exe");
    EXPECT_EQ(GetCurrentVavId(), "kept");
    EXPECT_TRUE(Has(L"7")); // not even purged
}

TEST_F(RegistryCacheTest, EveryCallPurgesExpiredAndUnreadableValues) {
    Put(L"old", Stamp(31) + L"_1");
    Put(L"abc", L"abc");
    Put(L"empty", L"");
    Put(L"noid", Stamp(1));
    Put(L"fresh", Stamp(29) + L"_2");
    Put(L"future", std::to_wstring(kNow + kDay) + L"_3");

    std::wstring out = L"unchanged";
    // Asks for a name that does not exist, so what disappears is removed by the purge and not by
    // the lookup.
    RegCacheGet(L"missing", out);
    EXPECT_EQ(out, L"unchanged");
    EXPECT_FALSE(Has(L"old"));
    EXPECT_FALSE(Has(L"abc"));
    // An empty value is not treated as unreadable, whereas text without a valid time, like "abc",
    // is removed.
    EXPECT_TRUE(Has(L"empty"));
    EXPECT_TRUE(Has(L"fresh"));

    // A time in the future does not count as expired. "empty" and "noid" are still there but hold
    // no id, so the output becomes empty; for a missing name it would have kept its old text.
    const struct {
        const wchar_t* name;
        const wchar_t* id;
    } found[] = {{L"fresh", L"2"}, {L"future", L"3"}, {L"empty", L""}, {L"noid", L""}};
    for (const auto& f : found) {
        out = L"unchanged";
        RegCacheGet(f.name, out);
        EXPECT_EQ(out, f.id) << f.name;
    }
}

TEST_F(RegistryCacheTest, RegistryTextReaders) {
    const std::wstring userKey = UnmaskWide(kMaskedUserValuesKeyPath);
    EXPECT_EQ(userKey.size(), 35u);
    // A fresh account: empty, and the key is left behind.
    EXPECT_TRUE(IsUserRegistryValueEmpty("group"));
    HKEY key = nullptr;
    // Opens the key just to prove that the check above created it; the handle has to be closed
    // again.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, userKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_TRUE(DUzuRezareSetRegistryKey(userKey, L"组", L"1"));
    // The function takes the value name as GB18030 bytes, which must lead to the same value as the
    // wide name written above.
    EXPECT_FALSE(IsUserRegistryValueEmpty("\xD7\xE9")); // "组" in GB18030
    ASSERT_TRUE(DUzuRezareSetRegistryKey(userKey, L"blank", L""));
    EXPECT_TRUE(IsUserRegistryValueEmpty("blank"));

    std::wstring out = L"stale";
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, userKey, L"组", out));
    EXPECT_EQ(out, L"1");
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, userKey, L"missing", out));
    // Unlike RegCacheGet, this reader clears the output when the value is missing.
    EXPECT_EQ(out, L"");
}

} // namespace
