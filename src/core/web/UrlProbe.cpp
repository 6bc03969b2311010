#include "core/web/UrlProbe.h"

#include "core/text/Logger.h"
#include "core/web/CurlEasy.h"
#include "core/web/UrlResolve.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "platform/os/Browser.h"

#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr long kProbeTimeoutMs = 5000;
constexpr auto kChooseTimeout = std::chrono::milliseconds(10000);

void OpenWithShell(const std::wstring& url) {
    if (!platform::OpenInBrowser(WideToUtf8(url)))
        LogLine(L"打开网页失败(只打开 http/https 地址): " + url);
}

// The body is not needed: the first write ends the transfer once the status line is known.
size_t DiscardBody(char*, size_t, size_t, void*) {
    return 0;
}

// Shared by the chooser and its probe threads; the last owner frees it, so a probe that ends after the
// choice was made still finds valid state.
struct ProbeRace {
    std::mutex lock;
    std::condition_variable changed;
    size_t finished = 0;
    long winner = -1;
};

} // namespace

bool ProbeUrl(const std::wstring& url) {
    const std::string address = WideToUtf8(url);
    web::CurlEasyRules rules;
    rules.connectTimeoutMs = kProbeTimeoutMs;
    // No byte for 5 s ends the probe, like a receive time-out.
    rules.lowSpeedLimit = 1;
    rules.lowSpeedTimeSec = kProbeTimeoutMs / 1000;
    rules.userAgent = "HttpClient";
    rules.freshConnect = true;
    web::CurlEasy easy(address, UrlHostOf(address), rules);
    if (!easy.get())
        return false;
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, DiscardBody);
    const CURLcode result = easy.Perform();
    const long status = easy.ResponseCode();
    if (result == CURLE_PEER_FAILED_VERIFICATION)
        return true;
    if (result != CURLE_OK && result != CURLE_WRITE_ERROR)
        return false;
    return status == 200 || status == 206 || status == 302;
}

unsigned ProbeUrlThread(std::wstring* url) {
    const std::wstring address = std::move(*url);
    delete url;
    return ProbeUrl(address) ? 1 : 0;
}

void OpenFirstReachableUrl(std::wstring* list) {
    const std::wstring text = std::move(*list);
    delete list;
    if (text.empty())
        return;
    std::vector<std::wstring> pieces;
    WStrSplit(pieces, L';', true, text);
    std::vector<std::wstring> addresses;
    for (std::wstring& piece : pieces) {
        WStrTrim(piece, L" \t\r\n");
        if (!piece.empty())
            addresses.push_back(piece);
    }
    if (addresses.empty())
        return;

    auto race = std::make_shared<ProbeRace>();
    size_t started = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        try {
            std::thread([race, i, url = std::make_unique<std::wstring>(addresses[i])]() mutable {
                const bool answered = ProbeUrlThread(url.release()) != 0;
                std::lock_guard lock(race->lock);
                ++race->finished;
                if (answered && race->winner < 0)
                    race->winner = static_cast<long>(i);
                race->changed.notify_all();
            }).detach();
            ++started;
        } catch (const std::system_error&) {
            LogLine(L"探测线程启动失败: " + addresses[i]);
        }
    }

    // Waits for the first address that answers; a probe that fails fast (a refused connection) does not
    // decide the race while other mirrors may still answer.
    long winner;
    {
        std::unique_lock lock(race->lock);
        race->changed.wait_for(lock, kChooseTimeout, [&] { return race->winner >= 0 || race->finished >= started; });
        winner = race->winner;
    }
    OpenWithShell(addresses[winner >= 0 ? static_cast<size_t>(winner) : 0]);
}

void OpenUrlInBrowser(const std::wstring& url, bool probe) {
    if (url.empty())
        return;
    if (!probe) {
        OpenWithShell(url);
        return;
    }
    auto* copy = new std::wstring(url);
    try {
        std::thread([copy] { OpenFirstReachableUrl(copy); }).detach();
    } catch (const std::system_error&) {
        // Without a chooser thread the list is handled here; the caller waits for the probes instead.
        LogLine(L"网页探测线程启动失败");
        OpenFirstReachableUrl(copy);
    }
}
