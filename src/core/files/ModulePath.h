#pragma once
// The path of the running program file and its folder.
#include <string>

// Full path of the program file, read on the first call and kept (empty when it could not be read then).
const std::wstring& GetModulePath();
// The folder of GetModulePath without a trailing '/' ("/" for a program in the root), computed once.
const std::wstring& GetModuleDir();
// The same full path, asked from the system at every call.
std::wstring GetModuleFileNameStr();
