#pragma once
// Wide text to and from the UTF-8 bytes that Linux system calls take (file names, environment, /proc).
// The platform layer sits below the text conversion of core, so it carries this one small codec of its own.
#include <string>
#include <string_view>

namespace platform {

// Code points that UTF-8 cannot carry (surrogates, beyond U+10FFFF) become U+FFFD.
std::string WideToSystem(std::wstring_view text);
// Malformed byte sequences become U+FFFD, one per bad byte.
std::wstring SystemToWide(std::string_view bytes);

} // namespace platform
