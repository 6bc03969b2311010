#include "core/web/UrlProbe.h"

#include "core/text/Logger.h"
#include "core/web/CurlEasy.h"
#include "core/web/LookupRace.h"
#include "core/web/UrlResolve.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "platform/os/Browser.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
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

// One probe; a set `giveUp` (the race is over) ends it early.
bool Probe(const std::wstring& url, const std::atomic<bool>* giveUp) {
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
    easy.StopWhen(giveUp);
    const CURLcode result = easy.Perform();
    const long status = easy.ResponseCode();
    if (result == CURLE_PEER_FAILED_VERIFICATION)
        return true;
    if (result != CURLE_OK && result != CURLE_WRITE_ERROR)
        return false;
    return status == 200 || status == 206 || status == 302;
}

} // namespace

bool ProbeUrl(const std::wstring& url) {
    return Probe(url, nullptr);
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

    // Waits for the first address that answers; a probe that fails fast (a refused connection) does not
    // decide the race while other mirrors may still answer. Probes still running when the choice is made are
    // stopped and joined when the race goes, after the page was opened.
    web::LookupRace race;
    std::vector<web::LookupRace::Lookup> probes;
    for (const std::wstring& address : addresses)
        probes.push_back([address](const std::atomic<bool>& giveUp) { return Probe(address, &giveUp); });
    const int winner = race.Run(std::move(probes), kChooseTimeout);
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
