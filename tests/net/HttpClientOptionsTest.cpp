/*
 * Checks two table-driven pieces of the download settings without any server or transfer: the text
 * shown for a result code, and the rules that turn settings into transfer options. The last test
 * goes through the process-wide timeout override instead of passing settings by hand, so it has to
 * put the override back to 0 for whatever runs after it in the same process.
 */
#include "net/HttpClientOptions.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

TEST(DownloadResultText, CoversOwnCodesLibcurlCodesAndTheRest) {
    // Codes that belong to neither group, such as 266 or 291, share one generic text.
    const std::pair<int, std::wstring> cases[] = {
        {0, L"访问成功!"},
        {257, L"错误的URL"},
        {261, L"404 文件找不到"},
        {264, L"未知的HTTP状态号"},
        {267, L"不能打开/创建文件"},
        {269, L"中断下载"},
        {289, L"下载的文件不是最新的"},
        {256, L"未知错误"},
        {266, L"未知错误"},
        {-1, L"未知错误"},
        {102, L"未知错误"},
        {290, L"下载的文件超过应有的大小"},
        {291, L"未知错误"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(DownloadResultText(code), text) << code;

    // 28 is libcurl's CURLE_OPERATION_TIMEDOUT. Only the prefix is pinned, since the wording after
    // it belongs to libcurl.
    const std::wstring timeout = DownloadResultText(28);
    EXPECT_EQ(timeout.rfind(L"code=28 desc=", 0), 0u);
    EXPECT_GT(timeout.size(), std::wstring(L"code=28 desc=").size()) << "libcurl's description follows";
}

TEST(HttpClientOptions, RefreshTakesSettingsAndForcesRanges) {
    struct Case {
        const char* name;
        HttpClientOptions before;
        HttpOptionSettings settings;
        int mode;
        int maxWorkers, transferTimeout, dnsTimeout, requestMode;
    };
    HttpClientOptions zeroWorkers;
    zeroWorkers.maxWorkers = 0;
    HttpClientOptions tooMany;
    tooMany.maxWorkers = 16;
    HttpClientOptions fifteen;
    fifteen.maxWorkers = 15;
    // Rejected values do not all end alike: a transfer timeout of 0 gives 15 but 200 gives 20, and
    // both 0 and 16 workers give 10.
    const Case cases[] = {
        {"defaults, timeout 0", {}, {0, 0}, 0, 10, 15, 15, 0},
        {"timeout 200 is out of range", {}, {200, 30}, 1, 10, 20, 30, 1},
        {"timeout 5 and dns 100 kept", {}, {5, 100}, 0, 10, 5, 100, 0},
        {"dns 0 keeps the previous value", {}, {30, 0}, 0, 10, 30, 15, 0},
        {"mode out of range", {}, {30, 0}, 101, 10, 30, 15, 3},
        {"0 workers", zeroWorkers, {30, 0}, 0, 10, 30, 15, 0},
        {"16 workers", tooMany, {30, 0}, 0, 10, 30, 15, 0},
        {"15 workers kept", fifteen, {30, 0}, 0, 15, 30, 15, 0},
        {"download timeout replaces both", {}, {30, 20, 40}, 0, 10, 40, 40, 0},
        {"download timeout out of range", {}, {30, 20, 200}, 0, 10, 20, 15, 0},
    };
    for (const auto& c : cases) {
        const HttpClientOptions after = RefreshHttpOptions(c.before, c.mode, c.settings);
        EXPECT_EQ(after.maxWorkers, c.maxWorkers) << c.name;
        EXPECT_EQ(after.transferTimeoutSec, c.transferTimeout) << c.name;
        EXPECT_EQ(after.dnsTimeoutSec, c.dnsTimeout) << c.name;
        EXPECT_EQ(after.requestMode, c.requestMode) << c.name;
    }
}

} // namespace

TEST(HttpClientOptions, TheStartUpsDownloadTimeOutReachesEveryLaterRefresh) {
    EXPECT_EQ(CurrentHttpOptionSettings().downloadTimeout, 0);
    SetDownloadTimeoutOverride(40);
    const HttpClientOptions after = RefreshHttpOptions({}, 0, CurrentHttpOptionSettings());
    // Reset before the checks; the options in `after` were already computed with 40.
    SetDownloadTimeoutOverride(0);
    EXPECT_EQ(after.transferTimeoutSec, 40);
    EXPECT_EQ(after.dnsTimeoutSec, 40);
}
