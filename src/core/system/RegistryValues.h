#pragma once
// Text values (REG_SZ) of the registry: every read and write of one text value goes through here.
#include "platform/os/Registry.h"

#include <string>

// Creates the key under `root` when missing and writes the value with its terminating NUL. False when the key
// cannot be created or the value not written.
bool WriteRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                         const std::wstring& value);
// Reads one text value (at most 259 characters), creating the key empty when it is missing. False when the key
// cannot be opened (out unchanged) or the value cannot be read (out empty).
bool ReadRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& valueName, std::wstring& out);

// WriteRegistryString under HKEY_CURRENT_USER.
bool DUzuRezareSetRegistryKey(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& value);
// Empties `value`, then reads it without creating anything: true only for an existing REG_SZ value under
// HKEY_CURRENT_USER (the text up to its first NUL, of any length). Callers get true or false, never the
// registry's error code of opening the key.
bool DUzuRezareGetRegistryKey(const std::wstring& subKey, const std::wstring& valueName, std::wstring& value);
