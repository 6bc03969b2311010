/*
 * Looks up an embedded resource by a linear scan in which name and type must both match apart from
 * ASCII case, and the first match in table order wins.
 */
#include "platform/os/Resource.h"

#include <algorithm>

namespace platform {
namespace {

// Letters outside A to Z stay as they are, whatever the locale.
wchar_t AsciiLower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

const ResourceEntry* FindResource(std::wstring_view name, std::wstring_view type) {
    for (const ResourceEntry& entry : EmbeddedResources()) {
        if (EqualIgnoringAsciiCase(entry.name, name) && EqualIgnoringAsciiCase(entry.type, type))
            return &entry;
    }
    return nullptr;
}

} // namespace platform
