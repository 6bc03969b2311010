/*
 * Checks how ids given as text decide whether this is a sub-package client, and how StrLeadingInt
 * reads such text.
 */
#include "core/serverlist/LauncherConfig.h"
#include "core/text/StringUtil.h"
#include "core/settings/UpdateSetting.h"

#include <gtest/gtest.h>

namespace {

TEST(LauncherConfig, SubPackageClientNeedsAnIdOfOneOrMore) {
    // One id of at least 1 is enough. Only the leading number counts: "1abc" is 1, while "0x7" and
    // "x1" are 0.
    const struct {
        const char* tid;
        const char* subPackageId;
        bool subPackage;
    } cases[] = {
        {"0", "3", true},   {"0", "", false},     {"", "", false},    {" +2", "", true},
        {"-5", "0", false}, {"x1", "0x7", false}, {"1abc", "", true},
    };
    CUpdateSetting settings;
    SetUpdateSetting(&settings);
    for (const auto& c : cases) {
        settings.m_TID = c.tid;
        settings.m_SubPackageId = c.subPackageId;
        EXPECT_EQ(IsSubPackageClient(), c.subPackage) << "tid '" << c.tid << "' sub '" << c.subPackageId << "'";
    }
    // Unregisters the local settings object before it goes out of scope; without settings the
    // answer is false.
    SetUpdateSetting(nullptr);
    EXPECT_FALSE(IsSubPackageClient());
}

TEST(LauncherConfig, LeadingIntegerStopsAtRangeEnds) {
    EXPECT_EQ(StrLeadingInt("99999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(StrLeadingInt("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(StrLeadingInt("\t-12x"), -12);
}

} // namespace
