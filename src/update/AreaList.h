#pragma once
// The area list "BakServerList.dat": a table from area keys to mirror lists of server-list URLs, published so
// that a launcher picks the server list meant for this machine (by its identity texts) or for the player's
// location (city, region, country of the public address). The chosen URLs replace the mirror list from which
// the server list is then downloaded.
#include "core/web/UrlResolve.h"
#include "net/DynUserInfoMgr.h"
#include "platform/msg/Win32Types.h"

#include <map>
#include <string>
#include <vector>

// Area key -> mirror list text (GB18030).
using AreaMap = std::map<std::string, std::string>;

// Fills `map` (cleared first) from the area list's text: one "key:value" per line, split at the first ':',
// CR LF, CR and LF all ending a line; a line without ':' or with an empty key or value is skipped, and a later
// key replaces an earlier one.
void ParseAreaListText(const std::string& text, AreaMap& map);

// Reads the area list (accepted only in the program's enciphered container) into `map`: one "key:value" per
// line (split at the first ':', any line end), lines with an empty key or value ignored, a later key replacing
// an earlier one. False for a missing or unreadable file or one without a usable line. When true it also starts
// the location lookup: with a window, on a thread that posts 0x4FE (0xB0000 + success, 0) to it when done;
// without one, at once on the calling thread (up to about 20 s).
bool LoadAreaList(AreaMap& map, const std::wstring& path, HWND window);

// The location lookup: refreshes the public address and location (10 s), then posts 0x4FE (0xB0000 + success,
// 0) to the window while it exists. Returns 0.
int AreaLookupThread(HWND window);

// The keys tried from a location, in order: city forms, region forms, country; the default key when the
// location gave none. Empty when the location has no address.
std::vector<std::string> LocationAreaKeys(const DynUserInfo& location);

// Picks the entry for this machine: first by the machine's encoded MAC, disk serial and processor signature,
// then by the stored location. The first key with a non-empty value wins: its value, with every list-group
// placeholder replaced by the group of the settings' server-list address, becomes the text of `list`, which
// then starts from its first URL. False, leaving `list` alone, when no key matches.
bool SelectAreaServerList(const AreaMap& map, MultiUrlCfg& list);
// The same selection with its inputs given.
bool SelectAreaServerList(const AreaMap& map, MultiUrlCfg& list, const std::vector<std::string>& machineKeys,
                          const DynUserInfo& location, const std::string& listGroup);
