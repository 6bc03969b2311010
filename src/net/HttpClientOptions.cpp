/*
 * Turns launcher settings into a range-checked option record, and download result codes into text.
 * CurrentHttpOptionSettings gathers the two configured time-outs and the override held here;
 * RefreshHttpOptions applies them to its own copy of a record and returns it. A changed override
 * therefore reaches a record only at its next refresh. The text lookup shares no state with this
 * and reads a constant table.
 */
#include "net/HttpClientOptions.h"

#include <atomic>

#include "core/settings/UpdateSetting.h"
#include "core/system/MachineIdentity.h"
#include "core/text/TextConv.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <sstream>

namespace {

// An out-of-range value becomes the fallback, not the nearer bound: with 5 to 100 and fallback 20,
// both 3 and 101 give 20.
int InRange(int value, int low, int high, int fallback) {
    return value >= low && value <= high ? value : fallback;
}

// The texts of the results that have one; every other code of the launcher's own range reads "未知错误".
struct ResultText {
    int code;
    const wchar_t* text;
};
constexpr ResultText kResultTexts[] = {
    {kDlSuccess, L"访问成功!"},
    {kDlBadUrl, L"错误的URL"},
    {kDlDnsError, L"域名解析错误"},
    {kDlNotFound, L"404 文件找不到"},
    {kDlRedirectFailed, L"302 跳转失败"},
    {kDlTooManyRedirects, L"302 跳转太多"},
    {kDlUnknownStatus, L"未知的HTTP状态号"},
    {kDlSocketClosed, L"套接字已关闭"},
    {kDlCannotCreate, L"不能打开/创建文件"},
    {kDlBadCallback, L"回调函数不正确"},
    {kDlInterrupted, L"中断下载"},
    {kDlSyncing, L"资源正在同步"},
    {kDlDnsTimeout, L"域名解析超时"},
    {kDlConnectTimeout, L"连接服务器超时"},
    {kDlSendTimeout, L"发送请求超时"},
    {kDlResponseTimeout, L"接收回应超时"},
    {kDlReceiveTimeout, L"接收数据超时"},
    {kDlNoDownloadUrl, L"下载地址为空"},
    {kDlUnpackFailed, L"解压失败"},
    {kDlParseFailed, L"文件解析失败"},
    {kDlNotLatest, L"下载的文件不是最新的"},
    {kDlTooLarge, L"下载的文件超过应有的大小"},
};

} // namespace

HttpClientOptions RefreshHttpOptions(HttpClientOptions options, int mode, const HttpOptionSettings& settings) {
    options.transferTimeoutSec = settings.timeout >= 1 ? settings.timeout : 15;
    // Unlike the transfer time-out, which drops to 15 when unset, an unset DNS time-out keeps the
    // record's earlier value.
    if (settings.dnsTimeout >= 1)
        options.dnsTimeoutSec = settings.dnsTimeout;
    options.requestMode = mode;
    // Any nonzero override wins, even a negative or oversized one, so the range checks must come
    // after it: 200 ends as 20 for the transfer and 15 for DNS.
    if (settings.downloadTimeout != 0) {
        options.transferTimeoutSec = settings.downloadTimeout;
        options.dnsTimeoutSec = settings.downloadTimeout;
    }
    options.maxWorkers = InRange(options.maxWorkers, 1, 15, 10);
    options.transferTimeoutSec = InRange(options.transferTimeoutSec, 5, 100, 20);
    options.requestMode = InRange(options.requestMode, 0, 100, 3);
    options.dnsTimeoutSec = InRange(options.dnsTimeoutSec, 1, 100, 15);
    return options;
}

std::wstring DownloadResultText(int code) {
    // Starts at 1 so that 0, which is also CURLE_OK, gets its text from the table.
    if (code >= 1 && code <= 101)
        return fmt::format(L"code={} desc={}", code, Utf8ToWide(curl_easy_strerror(static_cast<CURLcode>(code))));
    for (const ResultText& entry : kResultTexts)
        if (entry.code == code)
            return entry.text;
    return L"未知错误";
}

std::string GetOsVersionCodeText() {
    return std::to_string(GetMachineIdentity().OsCode);
}

std::string FormatZeroAsText() {
    std::ostringstream stream;
    stream << 0;
    return stream.str();
}

namespace {

// Atomic because the setter and the reader take no lock.
std::atomic<int> g_downloadTimeoutOverride{0};

} // namespace

void SetDownloadTimeoutOverride(int seconds) {
    g_downloadTimeoutOverride = seconds;
}

HttpOptionSettings CurrentHttpOptionSettings() {
    HttpOptionSettings values;
    // With no settings loaded both values stay 0, which a refresh without an override turns into a
    // 15-second transfer time-out and an unchanged DNS one.
    if (const CUpdateSetting* settings = GetUpdateSetting()) {
        values.timeout = settings->m_Timeout;
        values.dnsTimeout = settings->m_DnsTimeout;
    }
    values.downloadTimeout = g_downloadTimeoutOverride;
    return values;
}
