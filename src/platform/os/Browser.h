#pragma once
// Opening a web page in the user's browser (the stand-in for the shell's "open" of an address): xdg-open,
// started without a shell. Only http and https addresses are ever handed on; anything else (file:, a program
// path, an option) is refused, so a setting or a page can never make the launcher open something else.
#include <functional>
#include <string>

namespace platform {

// True when the text starts with "http://" or "https://" (any letter case) and holds no control character.
bool IsWebAddress(const std::string& url);

// Hands a web address to the browser; false when it is refused or the browser cannot be started.
bool OpenInBrowser(const std::string& url);

// Tests replace the step that starts the browser (it then receives only addresses that passed the check).
// An empty function restores xdg-open. Returns the one installed before.
using BrowserLauncher = std::function<bool(const std::string& url)>;
BrowserLauncher SetBrowserLauncher(BrowserLauncher launcher);

} // namespace platform
