/*
 * Reads and writes single text values; each call opens the key, works on one value and closes the
 * key again, with no state kept between calls. ReadRegistryString uses a fixed buffer and creates
 * a missing key, while DUzuRezareGetRegistryKey asks for the size first and creates nothing.
 */
#include "core/system/RegistryValues.h"

#include <vector>

namespace {

constexpr DWORD kReadChars = 260;

} // namespace

bool WriteRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                         const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the NUL: "ab" is written as 3 * sizeof(wchar_t) bytes.
    const LSTATUS status =
        RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool ReadRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& valueName, std::wstring& out) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> buffer(kReadChars, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    const LSTATUS status =
        RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    // Closed before the status is examined, so success and failure share one close.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        out.clear();
        return false;
    }
    // A value that filled the buffer without a NUL is cut at the buffer's end.
    buffer.back() = L'\0';
    // Assigning from a pointer stops at the first NUL, so the unused rest of the buffer does not
    // get into the text.
    out = buffer.data();
    return true;
}

bool DUzuRezareSetRegistryKey(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& value) {
    return WriteRegistryString(HKEY_CURRENT_USER, subKey, valueName, value);
}

bool DUzuRezareGetRegistryKey(const std::wstring& subKey, const std::wstring& valueName, std::wstring& value) {
    value.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    bool found = false;
    // The first query passes no buffer and only learns type and size; a value of another type is
    // refused before anything is allocated.
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // One spare character so that data written without its NUL still ends in one.
        std::vector<wchar_t> buffer((size + sizeof(wchar_t)) / sizeof(wchar_t) + 1, L'\0');
        // The spare character is not offered to the query. With 4-byte characters and 10 bytes of
        // data the buffer has (10 + 4) / 4 + 1 = 4 characters, 12 bytes are offered, and the
        // fourth stays zero.
        DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        // The value can change between the two queries; if this one fails, the result is false and
        // the text stays empty.
        if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) ==
            ERROR_SUCCESS) {
            value = buffer.data();
            found = true;
        }
    }
    RegCloseKey(key);
    return found;
}
