#pragma once
// Starting other programs: a plain child that inherits the launcher's environment (the game, a new launcher copy)
// and the elevated start of the one game executable that needs administrator rights.
// Programs are always started with an argument vector, never through a shell.
#include <functional>
#include <string>
#include <vector>

// Splits a command-line text into arguments by the rules a Windows program applies to its own command line:
// blanks and tabs separate, double quotes group (and are dropped), 2n backslashes before a quote give n and the
// quote groups, 2n+1 give n and a literal quote, a doubled quote inside quotes is a literal quote, other
// backslashes stay as they are.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);

// Starts exePath with the arguments in its own folder and the launcher's current environment. With
// inheritHandles the child keeps every inheritable descriptor (the game keeps its instance slot lock);
// without it only standard input, output and error. When waitMs is not 0, waits at most that long for the
// child to end. True when the process was created; on false errno holds the reason. `show` is the show-window code (1, normal); a Linux
// program chooses its window itself.
bool RunProcessAndWait(const std::wstring& exePath, const std::wstring& args, bool inheritHandles, unsigned waitMs,
                       int show = 1);
bool RunProcessAndWait(const std::wstring& exePath, const std::vector<std::wstring>& args, bool inheritHandles,
                       unsigned waitMs, int show = 1);

// Starts exePath with params with administrator rights, after checking that its folder holds "RERE.ini" and
// "GameGuard.des". True when the start was handed to the elevation tool. A refusal of the elevation, a missing
// program or missing game files show a notice (text-table entries 68, 69, 67) and give false.
bool RunElevated(const std::wstring& exePath, const std::wstring& params);

// How an elevated start went.
enum class ElevationResult { Started, Cancelled, FileNotFound, Failed };
// The step that starts a program elevated; the default runs it through pkexec (where present), without a shell
// and without inherited descriptors. Tests replace it; an empty function restores the default. Returns the one
// installed before.
using ElevationStarter = std::function<ElevationResult(const std::wstring& exePath, const std::wstring& params)>;
ElevationStarter SetElevationStarter(ElevationStarter starter);
// Shows a notice of a failed start to the player (an OK box with the application's title). Until the window
// layer installs its message box here, the notice goes to the log. Returns the one installed before.
using StartNotice = std::function<void(const std::wstring& text)>;
StartNotice SetStartNotice(StartNotice notice);

// A text that may hold a login command or a token, as it may appear in the log: its length only.
std::wstring MaskForLog(const std::wstring& text);
// A text that may hold a login command, as it may be logged: everything after the login-command switch (letter
// case ignored) is replaced by its length. Texts without the switch stay as they are.
std::wstring MaskLoginCommand(const std::wstring& text);
