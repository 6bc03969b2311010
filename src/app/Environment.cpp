/*
 * Wraps getenv and setenv for wide text, converting to and from UTF-8 on each call.
 */
#include "app/Environment.h"

#include "core/text/TextConv.h"

#include <cstdlib>

namespace {
constexpr size_t kValueBuffer = 260;
}

std::wstring ReadEnvValue(const std::wstring& name) {
    if (name.empty())
        return {};
    const char* value = std::getenv(WideToUtf8(name).c_str());
    if (value == nullptr)
        return {};
    std::wstring text = Utf8ToWide(value);
    // Counted in wide characters after the conversion, not in UTF-8 bytes: 259 pass, 260 do not.
    if (text.size() >= kValueBuffer)
        return {};
    return text;
}

bool SetEnvValue(const std::wstring& name, const std::wstring& value) {
    if (name.empty() || name.find(L'=') != std::wstring::npos)
        return false;
    return setenv(WideToUtf8(name).c_str(), WideToUtf8(value).c_str(), 1) == 0;
}
