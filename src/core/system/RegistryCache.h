#pragma once
// The launcher's VavID: the digits at the end of its own file name ("Vudazezore_12345.exe"), remembered per user
// for 30 days under the group id ("gid=") of the registration-window address, so that a later launcher of the
// same group under another file name still reports it.
#include "core/system/LockedValue.h"
#include "core/system/RegistryValues.h"

#include <cstdint>
#include <string>

// The cache key under HKEY_CURRENT_USER; one REG_SZ value per gid holding "<stamp>_<id>", the stamp being the
// local time of the write in 100-ns units since 1601 (a FILETIME count of the local time).
inline constexpr wchar_t kVavIdCacheKey[] = L"Software\\Valdor\\Vudazezore\\VavID";
// 30 days in 100-ns units.
inline constexpr int64_t kVavIdCacheMaxAge = 25'920'000'000'000LL;

// UTF-8 VavID of this run; empty until StoreVavIdForGid finds one. Any thread.
extern LockedValue<std::string> CurrentVavId;
std::string GetCurrentVavId();
void SetCurrentVavId(std::string id);

// Drops every cached value older than 30 days (or whose stamp is not a number), then sets `out` to the id cached
// under valueName when it survived; otherwise leaves `out` as it was.
void RegCacheGet(const std::wstring& valueName, std::wstring& out);
// Refreshes the current VavID and the cache from the attached configuration (AttachedConfigText) and the launcher's
// file name with its extension (that of the running program when none is given).
void StoreVavIdForGid();
void StoreVavIdForGid(const std::wstring& launcherFileName);
// The gid of the attached configuration's "config/wndregister" address, looked for in its last two '&'
// parameters.
bool GetRegisterGid(std::string& out);

// True when the per-user value (name in GB18030) under the launcher's built-in key is empty or missing.
bool IsUserRegistryValueEmpty(const std::string& valueName);

// The current local time as a FILETIME count. Tests replace the clock; null restores the system clock.
int64_t LocalFileTimeNow();
using FileTimeClock = int64_t (*)();
void SetFileTimeClock(FileTimeClock clock);
