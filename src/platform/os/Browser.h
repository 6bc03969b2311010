#pragma once
// Opening a web page in the user's browser (the stand-in for the shell's "open" of an address): xdg-open,
// started without a shell. Only http and https addresses are ever handed on; anything else (file:, a program
// path, an option) is refused, so a setting or a page can never make the launcher open something else.
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// True when the text starts with "http://" or "https://" (any letter case) and holds no control character.
bool IsWebAddress(const std::string& url);

// The longest address handed to the browser: it goes as one argument of a program start, and the system takes
// at most MAX_ARG_STRLEN bytes (128 KiB) for one argument with its closing NUL.
inline constexpr size_t kMaxBrowserAddressBytes = 128 * 1024 - 1;

// Hands a web address to the browser; false when it is refused (not a web address, or longer than the browser's
// command line carries) or the browser cannot be started. The reason goes to the debugger output and, when
// `why` is given, to *why for the caller's log.
bool OpenInBrowser(const std::string& url, std::wstring* why = nullptr);

// Tests replace the step that starts the browser (it then receives only addresses that passed the check).
// An empty function restores xdg-open. Returns the one installed before.
using BrowserLauncher = std::function<bool(const std::string& url)>;
BrowserLauncher SetBrowserLauncher(BrowserLauncher launcher);

} // namespace platform
