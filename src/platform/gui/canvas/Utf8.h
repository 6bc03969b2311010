#pragma once
// Wide (UTF-32) text to UTF-8 for the libraries below the window layer (cairo, fontconfig, X11). The window
// layer sits below core and cannot use its converter; this is the only other copy and does nothing more.
#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

// Code points beyond U+10FFFF and surrogates become U+FFFD.
std::string ToUtf8(std::wstring_view text);

} // namespace gui
