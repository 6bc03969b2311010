#pragma once
// One text value (REG_SZ) under a per-user registry key.
#include <string>

// Creates the key under HKEY_CURRENT_USER when missing and writes the value with its terminating NUL.
bool DUzuRezareSetRegistryKey(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& value);
// Empties `value`, then reads it: true only for an existing REG_SZ value (the text up to its first NUL).
bool DUzuRezareGetRegistryKey(const std::wstring& subKey, const std::wstring& valueName, std::wstring& value);
