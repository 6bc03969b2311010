#pragma once
// Stand-in for the Windows registry calls the launcher makes. Two roots: HKEY_CURRENT_USER lives in
// $XDG_CONFIG_HOME/vudazezore/registry, HKEY_LOCAL_MACHINE in <machine root>/registry (see platform/os/Folders.h).
// Key paths are '\'-separated as on Windows; key and value names compare without regard to case.
// Values keep their type; text values (REG_SZ) hold wchar_t data including the terminating NUL the caller writes.
// Every call that changes something is one atomic transaction on the store file (platform/os/RegistryStore.h).
#include <cstdint>

using DWORD = uint32_t;
using BYTE = uint8_t;
using LSTATUS = long;
using REGSAM = uint32_t;
using HKEY = struct RegistryKeyHandle*;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
constexpr LSTATUS ERROR_KEY_DELETED = 1018;

// Opens a key, creating it and its missing parents. `disposition` (may be null) tells which happened.
LSTATUS RegCreateKeyExW(HKEY root, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass, DWORD options,
                        REGSAM access, void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);

// With data null only type and size are returned. A buffer too small gives ERROR_MORE_DATA and the needed size.
LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name);
// Deletes a key that has no sub keys (ERROR_ACCESS_DENIED while it has some).
LSTATUS RegDeleteKeyW(HKEY root, const wchar_t* subKey);

// Any out pointer may be null. Name lengths count characters without the NUL; `lastWrite` is not filled.
LSTATUS RegQueryInfoKeyW(HKEY key, wchar_t* keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                         DWORD* maxValueLength, DWORD* securityDescriptor, void* lastWrite);
// The value at `index` in the key's order; ERROR_NO_MORE_ITEMS past the end. `nameLength` is in characters:
// the buffer size on entry, the name's length (without NUL) on return.
LSTATUS RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
