#pragma once
// The path of the running program file and its folder.
#include <string>

// Full path of the program file, cached after the first success (empty while it cannot be read).
const std::wstring& GetModulePath();
// The folder of GetModulePath without a trailing '/' ("/" for a program in the root), cached.
const std::wstring& GetModuleDir();
// The same full path, asked from the system at every call.
std::wstring GetModuleFileNameStr();
