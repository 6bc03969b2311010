#include "net/HttpClientOptions.h"

#include "core/system/MachineIdentity.h"
#include "core/text/TextConv.h"
#include "core/settings/UpdateSetting.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <sstream>

namespace {

int InRange(int value, int low, int high, int fallback) {
    return value >= low && value <= high ? value : fallback;
}

} // namespace

HttpClientOptions RefreshHttpOptions(HttpClientOptions options, int mode, const HttpOptionSettings& settings) {
    options.transferTimeoutSec = settings.timeout >= 1 ? settings.timeout : 15;
    if (settings.dnsTimeout >= 1)
        options.dnsTimeoutSec = settings.dnsTimeout;
    options.requestMode = mode;
    options.maxWorkers = InRange(options.maxWorkers, 1, 15, 10);
    options.transferTimeoutSec = InRange(options.transferTimeoutSec, 5, 100, 20);
    options.requestMode = InRange(options.requestMode, 0, 100, 3);
    options.dnsTimeoutSec = InRange(options.dnsTimeoutSec, 1, 100, 15);
    return options;
}

std::wstring DownloadResultText(int code) {
    if (code >= 1 && code <= 101)
        return fmt::format(L"code={} desc={}", code, Utf8ToWide(curl_easy_strerror(static_cast<CURLcode>(code))));
    switch (code) {
    case 0:
        return L"访问成功!";
    case 257:
        return L"错误的URL";
    case 260:
        return L"域名解析错误";
    case 261:
        return L"404 文件找不到";
    case 262:
        return L"302 跳转失败";
    case 263:
        return L"302 跳转太多";
    case 264:
        return L"未知的HTTP状态号";
    case 265:
        return L"套接字已关闭";
    case 267:
        return L"不能打开/创建文件";
    case 268:
        return L"回调函数不正确";
    case 269:
        return L"中断下载";
    case 270:
        return L"资源正在同步";
    case 272:
        return L"域名解析超时";
    case 273:
        return L"连接服务器超时";
    case 274:
        return L"发送请求超时";
    case 275:
        return L"接收回应超时";
    case 276:
        return L"接收数据超时";
    case 286:
        return L"下载地址为空";
    case 287:
        return L"解压失败";
    case 288:
        return L"文件解析失败";
    case 289:
        return L"下载的文件不是最新的";
    default:
        return L"未知错误";
    }
}

std::string GetOsVersionCodeText() {
    return std::to_string(GetMachineIdentity().OsCode);
}

std::string FormatZeroAsText() {
    std::ostringstream stream;
    stream << 0;
    return stream.str();
}

HttpOptionSettings CurrentHttpOptionSettings() {
    HttpOptionSettings values;
    if (const CUpdateSetting* settings = GetUpdateSetting()) {
        values.timeout = settings->m_Timeout;
        values.dnsTimeout = settings->m_DnsTimeout;
    }
    return values;
}
