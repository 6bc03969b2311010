/*
 * Lower-cases character by character under the current C locale, so the length stays the same.
 */
#include "platform/os/FoldCase.h"

#include <cwctype>

namespace platform {

std::wstring FoldCase(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

} // namespace platform
