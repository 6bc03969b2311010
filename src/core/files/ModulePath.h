#pragma once
// The path of the running program file and its folder.
#include <string>

// Full path of the program file, kept after the first call that could read it (empty while it cannot be read).
// Any thread.
std::wstring GetModulePath();
// The folder of GetModulePath without a trailing '/' ("/" for a program in the root), kept once known; empty
// while the program path is. Any thread.
std::wstring GetModuleDir();
// The same full path, asked from the system at every call.
std::wstring GetModuleFileNameStr();
