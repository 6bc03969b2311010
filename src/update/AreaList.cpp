/*
 * Turns the area list into a map of keys and picks from it the mirror list for this machine or
 * place. LoadAreaList fills the map and starts the location lookup through g_DynUserInfoMgr.
 * SelectAreaServerList reads the location stored there, so a selection made before the lookup has
 * ended works with whatever was stored until then. Machine keys go before location keys, and the
 * first usable entry is written into the caller's MultiUrlCfg.
 */
#include "update/AreaList.h"

#include "core/serverlist/YpkContainer.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/MachineIdentity.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Window.h"
#include "update/UpdateMessages.h"

#include <exception>
#include <mutex>
#include <thread>

namespace {

constexpr int kLookupTimeoutMs = 10000;

// Lookup threads started for a window. They are joined when the program ends (before the address manager they
// use goes away), never detached.
class LookupThreads {
public:
    ~LookupThreads() {
        std::lock_guard lock(m_lock);
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }
    void Start(HWND window) {
        std::lock_guard lock(m_lock);
        m_threads.emplace_back([window] { AreaLookupThread(window); });
    }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
};

LookupThreads& Lookups() {
    // Statics are destroyed in reverse order of construction, so a global address manager
    // constructed before the first lookup outlives the joins.
    static LookupThreads threads;
    return threads;
}

// Adds the keys of one place, the most specific first. Place "P", joiner "-" and provider "A",
// with "B" as the second provider, give "P-A", "PA", "PB", "P-", "P"; without a provider only "P-"
// and "P" are added.
void AddKeyForms(std::vector<std::string>& keys, const std::string& place, const std::string& joiner,
                 const std::string& isp) {
    if (place.empty())
        return;
    if (!isp.empty()) {
        keys.push_back(place + joiner + isp);
        keys.push_back(place + isp);
        const std::string secondIsp = Unmask(kMaskedAreaSecondIsp);
        if (isp != secondIsp)
            keys.push_back(place + secondIsp);
    }
    keys.push_back(place + joiner);
    keys.push_back(place);
}

bool TakeFirstMatch(const AreaMap& map, const std::vector<std::string>& keys, MultiUrlCfg& list,
                    const std::string& listGroup) {
    for (const std::string& key : keys) {
        const auto found = map.find(key);
        if (found == map.end() || found->second.empty())
            continue;
        // A copy, so the placeholder stays in the map for a later selection with another group.
        std::string value = found->second;
        StrReplaceAll(value, Unmask(kMaskedAreaGroupHolder), listGroup);
        list.SetList(value);
        list.Reset();
        return true;
    }
    return false;
}

} // namespace

void ParseAreaListText(const std::string& source, AreaMap& map) {
    map.clear();
    std::string text = source;
    StrReplaceAll(text, "\r\n", "\n");
    StrReplaceAll(text, "\r", "\n");
    size_t start = 0;
    // Without a final line end, `start` moves past the size and ends the loop: "a:1" has end 3,
    // then start 4. With one, a last empty line is read and skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t colon = line.find(':');
        // Only the first colon splits, so those inside URLs survive: "K:a:b" maps "K" to "a:b".
        if (colon != std::string::npos && colon > 0 && colon + 1 < line.size())
            map[line.substr(0, colon)] = line.substr(colon + 1);
        start = end + 1;
    }
}

bool LoadAreaList(AreaMap& map, const std::wstring& path, HWND window) {
    map.clear();
    std::string text;
    if (!LoadYpkFile(path, text, true))
        return false;
    ParseAreaListText(text, map);
    if (map.empty())
        return false;
    if (window)
        Lookups().Start(window);
    else
        AreaLookupThread(nullptr);
    return true;
}

int AreaLookupThread(HWND window) {
    // An exception leaving a thread's function would terminate the program, so none gets out of
    // here.
    try {
        const bool ok = g_DynUserInfoMgr.Refresh(kLookupTimeoutMs);
        // The lookup can take seconds, and the window may have been closed meanwhile.
        if (window && IsWindow(window))
            PostMessage(window, kMsgStageResult, PackStageResult(UpdateStage::AreaLookup, ok ? 1 : 0), 0);
    } catch (const std::exception& error) {
        LogLine(L"地区查询失败: " + Utf8ToWide(error.what()));
    } catch (...) {
        LogLine(L"地区查询失败");
    }
    return 0;
}

std::vector<std::string> LocationAreaKeys(const DynUserInfo& location) {
    std::vector<std::string> keys;
    if (location.ip.empty())
        return keys;
    AddKeyForms(keys, location.city, Unmask(kMaskedAreaCityJoiner), location.isp);
    AddKeyForms(keys, location.region, Unmask(kMaskedAreaRegionJoiner), location.isp);
    if (!location.country.empty())
        keys.push_back(location.country);
    // Reached with an address but no city, region or country; a provider alone makes no key.
    if (keys.empty())
        keys.push_back(Unmask(kMaskedAreaDefaultKey));
    return keys;
}

bool SelectAreaServerList(const AreaMap& map, MultiUrlCfg& list, const std::vector<std::string>& machineKeys,
                          const DynUserInfo& location, const std::string& listGroup) {
    std::vector<std::string> first;
    for (const std::string& key : machineKeys)
        if (!key.empty())
            first.push_back(key);
    // The location keys are built only when no machine key matched.
    return TakeFirstMatch(map, first, list, listGroup) ||
           TakeFirstMatch(map, LocationAreaKeys(location), list, listGroup);
}

bool SelectAreaServerList(const AreaMap& map, MultiUrlCfg& list) {
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string group = settings ? GetListGroupFromUrl(settings->m_strOemSvrlstUrl) : std::string();
    const MachineIdentityRecord machine = GetMachineIdentity();
    return SelectAreaServerList(map, list, {machine.MacEncoded, machine.DiskSerialEncoded, machine.CpuSignatureEncoded},
                                g_DynUserInfoMgr.GetInfo(), group);
}
