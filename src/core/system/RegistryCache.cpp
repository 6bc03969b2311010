/*
 * Determines the launcher's id from the digits at the end of its file name and remembers it per
 * gid in the registry. StoreVavIdForGid drives the work: the gid comes from the attached XML, the
 * cache is purged and read, and digits in the file name then override the cached id and are
 * written back. The result is kept in CurrentVavId. Writing and expiry both use LocalFileTimeNow,
 * which keeps the stamps comparable.
 */
#include "core/system/RegistryCache.h"

#include "core/files/ModulePath.h"
#include "core/files/PathUtil.h"
#include "core/files/XmlFile.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/system/LockedValue.h"
#include "core/system/RegistryValues.h"
#include "core/text/MaskedTexts.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"

#include <atomic>
#include <cwctype>
#include <map>
#include <strings.h>
#include <time.h>
#include <tinyxml.h>
#include <vector>

namespace {

constexpr DWORD kNameChars = 260;
constexpr DWORD kDataChars = 260;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDelta = 11'644'473'600LL;

std::atomic<FileTimeClock> g_clock{nullptr};

// Leading optional blanks and sign, then digits; no digits give 0 (as _wtoi64 reads).
int64_t ReadStamp(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = text[i] - L'0';
        // Checked before the multiplication, so the next step cannot overflow; a number that is
        // too large ends at the limit of its sign.
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Letter case is ignored, so "GID=7" matches. "gid=" alone matches too and yields an empty gid.
bool StartsWithGid(const std::string& text) {
    return text.size() >= 4 && strncasecmp(text.c_str(), "gid=", 4) == 0;
}

bool AllDigits(const std::wstring& text) {
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
    }
    return !text.empty();
}

} // namespace

int64_t LocalFileTimeNow() {
    // The pointer is loaded once, so a reset on another thread cannot make it null between the
    // test and the call.
    if (const FileTimeClock clock = g_clock; clock != nullptr)
        return clock();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_gmtoff moves UTC to local time, daylight saving included: at UTC+8 it adds 28800 seconds.
    const int64_t seconds = static_cast<int64_t>(now.tv_sec) + local.tm_gmtoff + kEpochDelta;
    return seconds * 10'000'000LL + now.tv_nsec / 100;
}

void SetFileTimeClock(FileTimeClock clock) {
    g_clock = clock;
}

LockedValue<std::string> CurrentVavId;

std::string GetCurrentVavId() {
    return CurrentVavId.Get();
}

void SetCurrentVavId(std::string id) {
    CurrentVavId.Set(std::move(id));
}

void RegCacheGet(const std::wstring& valueName, std::wstring& out) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kVavIdCacheKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD count = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    // Everything is read before anything is deleted, because deleting during an enumeration by
    // index would shift the remaining entries and skip some.
    std::map<std::wstring, std::wstring> values;
    for (DWORD index = 0; index < count; ++index) {
        wchar_t name[kNameChars] = {};
        DWORD nameLength = kNameChars;
        std::vector<wchar_t> data(kDataChars, L'\0');
        // One character less than the buffer holds, so the last zero survives and ends data stored
        // without a NUL.
        DWORD dataBytes = static_cast<DWORD>((kDataChars - 1) * sizeof(wchar_t));
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                          &dataBytes) != ERROR_SUCCESS) {
            // A half-read key is left alone: nothing deleted, nothing found.
            RegCloseKey(key);
            return;
        }
        values[std::wstring(name, nameLength)] = std::wstring(data.data());
    }

    const int64_t threshold = LocalFileTimeNow() - kVavIdCacheMaxAge;
    for (const auto& [name, data] : values) {
        std::wstring stamp;
        std::wstring id;
        WStrSplitAtLast(data, L'_', &stamp, &id);
        // A stamp exactly at the threshold survives. An entry whose stamp part is empty is not
        // deleted, and its id can still be returned.
        if (!stamp.empty() && ReadStamp(stamp) < threshold) {
            RegDeleteValueW(key, name.c_str());
            continue;
        }
        // The loop goes on after a match so that expired entries later in the map are removed as
        // well.
        if (name == valueName)
            out = id;
    }
    RegCloseKey(key);
}

bool GetRegisterGid(std::string& out) {
    const std::string attachedConfigText = AttachedConfigText();
    if (attachedConfigText.empty())
        return false;
    TiXmlDocument document;
    if (!ParseXmlText(document, attachedConfigText))
        return false;
    // A missing element passes null down the chain, so the single test of the address covers every
    // level.
    const TiXmlElement* root = document.FirstChildElement();
    const TiXmlElement* config = root != nullptr ? root->FirstChildElement("config") : nullptr;
    const TiXmlElement* wndregister = config != nullptr ? config->FirstChildElement("wndregister") : nullptr;
    const char* address = wndregister != nullptr ? wndregister->GetText() : nullptr;
    if (address == nullptr || address[0] == '\0')
        return false;

    std::string before;
    std::string after;
    // For "x?a=1&gid=7&b=2" the first split leaves "b=2" after the ampersand, and the second takes
    // "gid=7" from the part before it. When nothing is found, out keeps its value.
    SplitAtLastAmpersand(address, &before, &after);
    if (StartsWithGid(after)) {
        out = after.substr(4);
        return true;
    }
    if (after.empty())
        return false;
    std::string earlier;
    SplitAtLastAmpersand(before, nullptr, &earlier);
    if (StartsWithGid(earlier)) {
        out = earlier.substr(4);
        return true;
    }
    return false;
}

void StoreVavIdForGid() {
    StoreVavIdForGid(GetFileNameWithExt(GetModulePath()));
}

// The cached id is set first and replaced only when the file name ends in digits, so a renamed
// launcher reports the remembered one. Without a gid nothing changes, not even the current id.
void StoreVavIdForGid(const std::wstring& launcherFileName) {
    std::string gid;
    if (!GetRegisterGid(gid))
        return;
    const std::wstring valueName = Utf8ToWide(gid);
    std::wstring cached;
    RegCacheGet(valueName, cached);
    // With no surviving entry the cached text is still empty, and this clears an id set earlier.
    SetCurrentVavId(WideToUtf8(cached));

    std::wstring stem;
    // "Vudazezore_12345.exe" is cut to "Vudazezore_12345" and then to "12345". A name such as
    // "Vudazezore_12345 (1).exe" fails the digit test and keeps the cached id.
    WStrSplitAtLast(launcherFileName, L'.', &stem, nullptr);
    if (stem.empty())
        return;
    std::wstring digits;
    WStrSplitAtLast(stem, L'_', nullptr, &digits);
    if (!AllDigits(digits))
        return;
    SetCurrentVavId(WideToUtf8(digits));
    // The stamp is renewed on each such run, so the 30 days count from the last one. A failed
    // write does not affect the id already set.
    const std::wstring data = std::to_wstring(LocalFileTimeNow()) + L"_" + digits;
    DUzuRezareSetRegistryKey(kVavIdCacheKey, valueName, data);
}

// A failed read leaves the text empty and therefore counts as empty. Reading also creates the key
// when it is missing.
bool IsUserRegistryValueEmpty(const std::string& valueName) {
    std::wstring text;
    ReadRegistryString(HKEY_CURRENT_USER, UnmaskWide(kMaskedUserValuesKeyPath), Gb18030ToWide(valueName), text);
    return text.empty();
}
