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
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr long kProbeTimeoutMs = 5000;
constexpr auto kChooseTimeout = std::chrono::milliseconds(10000);

void OpenWithShell(const std::wstring& url) {
    std::wstring why;
    if (!platform::OpenInBrowser(WideToUtf8(url), &why))
        LogLine(L"打开网页失败" + (why.empty() ? std::wstring() : L"(" + why + L")") + L": " + url);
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

namespace {

// Probes the addresses of the list in `race` and opens the winner, or the first address when none answers. A
// race given up from outside (the process is ending) opens nothing.
void ChooseAndOpen(const std::wstring& text, web::LookupRace& race) {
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
    std::vector<web::LookupRace::Lookup> probes;
    for (const std::wstring& address : addresses)
        probes.push_back([address](const std::atomic<bool>& giveUp) { return Probe(address, &giveUp); });
    const int winner = race.Run(std::move(probes), kChooseTimeout);
    if (race.GaveUp())
        return;
    OpenWithShell(addresses[winner >= 0 ? static_cast<size_t>(winner) : 0]);
}

// The choosers OpenUrlInBrowser starts and the probes they race, owned here: ended choosers are joined as new
// ones start, and StopUrlChoosers gives the rest up and joins them, so none outlives libcurl's clean-up.
class Choosers {
public:
    // False when no thread could be started.
    bool Start(const std::wstring& list) {
        std::lock_guard guard(m_lock);
        Reap();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([race = m_race, ended, list] {
                ChooseAndOpen(list, *race);
                *ended = true;
            });
            m_threads.push_back({std::move(thread), std::move(ended)});
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void StopAll() {
        std::list<Chooser> threads;
        std::shared_ptr<web::LookupRace> race;
        {
            std::lock_guard guard(m_lock);
            threads.swap(m_threads);
            race = std::exchange(m_race, std::make_shared<web::LookupRace>());
        }
        race->GiveUp();
        for (Chooser& chooser : threads)
            chooser.thread.join();
        // The last owner of the race joins its probe threads.
    }

private:
    struct Chooser {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    // Joins the choosers that have ended. Lock held.
    void Reap() {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->ended->load()) {
                it->thread.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_lock;
    std::list<Chooser> m_threads;
    std::shared_ptr<web::LookupRace> m_race = std::make_shared<web::LookupRace>();
};

// Never destroyed: StopUrlChoosers empties it; a chooser may be asked for while static objects go.
Choosers& TheChoosers() {
    static auto* choosers = new Choosers;
    return *choosers;
}

} // namespace

void OpenFirstReachableUrl(std::wstring* list) {
    const std::wstring text = std::move(*list);
    delete list;
    web::LookupRace race;
    ChooseAndOpen(text, race);
}

void StopUrlChoosers() {
    TheChoosers().StopAll();
}

void OpenUrlInBrowser(const std::wstring& url, bool probe) {
    if (url.empty())
        return;
    if (!probe) {
        OpenWithShell(url);
        return;
    }
    if (!TheChoosers().Start(url)) {
        // Without a chooser thread the list is handled here; the caller waits for the probes instead.
        LogLine(L"网页探测线程启动失败");
        web::LookupRace race;
        ChooseAndOpen(url, race);
    }
}
