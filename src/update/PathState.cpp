/*
 * Keeps path states under lowered keys, so lookups ignore letter case. CollectParentDirs registers
 * an entry's parent folders with state 0, SetPathStateCaseless changes the state of a known path,
 * and LookupPathStateCaseless refuses what lies at or below a path with state 2. Separators are
 * not unified, so "a/b" and "a\b" are different keys.
 */
#include "update/PathState.h"

#include <cwctype>

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

} // namespace

std::wstring LowerPath(const std::wstring& path) {
    std::wstring lower = path;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return lower;
}

bool CollectParentDirs(VerFileMap::const_iterator position, VerFileMap& entries, PathStateMap& states) {
    const VerFileEntry entry = position->second; // the map changes below
    if (entry.path.size() < 2)
        return false;
    // Starting at 1 skips a leading separator: "/a/b/c.dat" adds "/a" and then "/a/b".
    for (size_t at = 1; at < entry.path.size(); ++at) {
        if (!IsSeparator(entry.path[at]))
            continue;
        VerFileEntry parent = entry;
        parent.path = entry.path.substr(0, at);
        const std::wstring key = LowerPath(parent.path);
        entries[key] = parent;
        states[key] = 0;
    }
    return true;
}

bool LookupPathStateCaseless(const PathStateMap& states, const std::wstring& path) {
    const std::wstring lower = LowerPath(path);
    const auto excluded = [&](const std::wstring& key) {
        const auto found = states.find(key);
        return found != states.end() && found->second == 2;
    };
    if (excluded(lower))
        return false;
    // With "a/b" at state 2, "A/B/c.dat" is refused at its second separator, while "a/bc" passes.
    for (size_t at = 1; at < lower.size(); ++at)
        if (IsSeparator(lower[at]) && excluded(lower.substr(0, at)))
            return false;
    return true;
}

bool SetPathStateCaseless(PathStateMap& states, const std::wstring& path, int state) {
    const auto found = states.find(LowerPath(path));
    if (found == states.end())
        return false;
    found->second = state;
    return true;
}
