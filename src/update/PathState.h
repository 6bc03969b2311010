#pragma once
// Path-state maps of the game check: lower-cased paths (separators '\' or '/') with an int state each; state 2
// marks a path, and everything below it, as excluded.
#include "update/formats/VersionList.h"

#include <map>
#include <string>

using PathStateMap = std::map<std::wstring, int>;

// Every character lowered one by one (towlower).
std::wstring LowerPath(const std::wstring& path);

// For each parent folder of the entry at `position` (the prefix before each separator at index 1 or later):
// a copy of the entry with that prefix as its path goes into `entries` under the prefix's lowered key
// (replacing what was there), and the prefix gets state 0 in `states`. False, changing nothing, when the
// entry's path is shorter than 2 characters.
bool CollectParentDirs(VerFileMap::const_iterator position, VerFileMap& entries, PathStateMap& states);

// False when the lowered path, or the lowered prefix before any separator at index 1 or later, has state 2.
bool LookupPathStateCaseless(const PathStateMap& states, const std::wstring& path);

// Sets the state of a path that is in the map (true); false, leaving the map unchanged, when it is not.
bool SetPathStateCaseless(PathStateMap& states, const std::wstring& path, int state);
