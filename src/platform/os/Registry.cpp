/*
 * Carries out the registry calls on text-file stores, one for each root. A call first turns its
 * handle into a store flag, a key path and an access mask, then either reads a snapshot of the
 * whole store or edits it inside one RegistryStore::Update transaction. Nothing is cached between
 * calls, so two calls in a row may see different contents. Lookups use case-folded paths and
 * names, while the spelling first stored is kept. Inside a transaction the lambda returns whether
 * to write and reports key-level failures through a captured status; store failures come back as
 * errno values and are mapped afterwards.
 */
#include "platform/os/Registry.h"

#include "platform/os/Folders.h"
#include "platform/os/RegistryStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

// An opened key: which store and which key path. The path is looked up again at every call, so a key deleted
// meanwhile by anyone reports ERROR_KEY_DELETED.
struct RegistryKeyHandle {
    bool machine = false;
    // Normalized, in the caller's spelling, and empty for a root; it is folded when it is looked
    // up.
    std::wstring path;
    // The access asked for when the key was opened; ResolveOpenKey tests it on later calls.
    REGSAM access = 0;
};

namespace {

using platform::RegistryKey;
using platform::RegistryKeys;
using platform::RegistryValue;

// The roots are fixed numbers cast to pointers, not allocated objects, so this test must come
// before a handle is dereferenced or deleted.
bool IsRoot(HKEY key) {
    return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// The store, key path and access of a handle plus sub key name; nothing for a null handle.
std::optional<RegistryKeyHandle> Resolve(HKEY key, const wchar_t* subKey) {
    if (key == nullptr)
        return std::nullopt;
    RegistryKeyHandle target;
    if (IsRoot(key)) {
        target.machine = key == HKEY_LOCAL_MACHINE;
        target.access = KEY_ALL_ACCESS;
    } else {
        target = *key;
    }
    // A root's path is empty, so the joined text starts with a separator that normalizing removes:
    // "Software\App\" is joined to "\Software\App\" and ends as "Software\App". A null or empty
    // sub key name leaves the handle's own path.
    if (subKey != nullptr && subKey[0] != L'\0')
        target.path = platform::NormalizeKeyPath(target.path + L"\\" + subKey);
    return target;
}

// The handle of an open key that must grant `needed` (0: any) access; otherwise `status` holds the error the
// call returns.
std::optional<RegistryKeyHandle> ResolveOpenKey(HKEY key, REGSAM needed, LSTATUS& status) {
    // One common bit is enough to pass, so callers ask for a single right. A handle opened with
    // KEY_READ (0x20019) passes for KEY_QUERY_VALUE (0x0001) but shares no bit with KEY_SET_VALUE
    // (0x0002) and gives ERROR_ACCESS_DENIED.
    std::optional<RegistryKeyHandle> target = Resolve(key, nullptr);
    if (!target)
        status = ERROR_INVALID_HANDLE;
    else if (needed != 0 && (target->access & needed) == 0)
        status = ERROR_ACCESS_DENIED;
    else
        return target;
    return std::nullopt;
}

// The store object holds just a folder and a flag; its files are opened in Read or Update. The
// roots use separate folders and so separate locks.
platform::RegistryStore StoreOf(bool machine) {
    if (machine)
        return platform::RegistryStore(platform::MachineRoot() + "/registry", true);
    return platform::RegistryStore(platform::UserConfigDir() + "/vudazezore/registry", false);
}

// Only ENOENT keeps a meaning of its own; other failures, such as EFBIG for an oversized store,
// become ERROR_ACCESS_DENIED.
LSTATUS FromErrno(int error) {
    if (error == 0)
        return ERROR_SUCCESS;
    return error == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
}

// A null name and an empty one both mean the key's unnamed value.
std::wstring ValueName(const wchar_t* name) {
    return platform::FoldCase(name != nullptr ? name : L"");
}

// The result points into key.values, so adding or erasing a value makes it invalid. With duplicate
// names the first one wins.
RegistryValue* FindValue(RegistryKey& key, const wchar_t* name) {
    const std::wstring wanted = ValueName(name);
    for (RegistryValue& value : key.values)
        if (platform::FoldCase(value.name) == wanted)
            return &value;
    return nullptr;
}

// The handle is allocated here and belongs to the caller, who releases it with RegCloseKey.
HKEY NewHandle(bool machine, const std::wstring& path, REGSAM access) {
    return new RegistryKeyHandle{machine, path, access};
}

// Copies a value's data out Windows-style: size only when data is null, ERROR_MORE_DATA when too small.
LSTATUS CopyData(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* size) {
    // The type is set before the size is checked, so a caller whose buffer is too small still
    // learns it.
    if (type != nullptr)
        *type = value.type;
    const auto needed = static_cast<DWORD>(value.data.size());
    if (data != nullptr) {
        if (size == nullptr)
            return ERROR_INVALID_PARAMETER;
        // For a 10-byte value and *size of 4, *size becomes 10 and the buffer stays untouched.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (needed != 0)
            std::memcpy(data, value.data.data(), needed);
    }
    if (size != nullptr)
        *size = needed;
    return ERROR_SUCCESS;
}

// The prefix ends in a separator so that "apple" does not count as a sub key of "app". For the
// root the prefix is empty and the size test keeps the root's own entry out. Descendants at any
// depth count.
bool HasSubKeys(const RegistryKeys& keys, const std::wstring& folded) {
    const std::wstring prefix = folded.empty() ? L"" : folded + L"\\";
    for (const auto& [name, key] : keys)
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

} // namespace

LSTATUS RegCreateKeyExW(HKEY root, const wchar_t* subKey, DWORD, wchar_t*, DWORD, REGSAM access, void*, HKEY* result,
                        DWORD* disposition) {
    const std::optional<RegistryKeyHandle> target = Resolve(root, subKey);
    if (result == nullptr || !target)
        return ERROR_INVALID_HANDLE;
    const bool machine = target->machine;
    const std::wstring& path = target->path;
    bool created = false;
    const int error = StoreOf(machine).Update([&](RegistryKeys& keys) {
        // Every missing key on the way is created, as the registry does.
        std::wstring prefix;
        size_t start = 0;
        // For "a\b" the passes handle "a" and then "a\b", after which start is 4 and the loop
        // ends. An empty path gets one pass with an empty prefix, which touches the root entry.
        while (start <= path.size()) {
            size_t end = path.find(L'\\', start);
            if (end == std::wstring::npos)
                end = path.size();
            prefix = path.substr(0, end);
            RegistryKey& key = keys[platform::FoldCase(prefix)];
            // operator[] has just inserted an entry if its path is still empty. An existing key
            // keeps its first spelling. The root's path stays empty, so it is excluded and never
            // counts as created.
            if (key.path.empty() && !prefix.empty()) {
                key.path = prefix;
                created = true;
            }
            start = end + 1;
        }
        // When all keys existed already, false leaves the store file unwritten.
        return created;
    });
    // ENOENT here would concern the store's own files, not the key, so it is changed to give
    // ERROR_ACCESS_DENIED rather than a misleading "key not found".
    if (error != 0)
        return FromErrno(error == ENOENT ? EACCES : error);
    *result = NewHandle(machine, path, access);
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD, REGSAM access, HKEY* result) {
    const std::optional<RegistryKeyHandle> target = Resolve(root, subKey);
    if (result == nullptr || !target)
        return ERROR_INVALID_HANDLE;
    const bool machine = target->machine;
    const std::wstring& path = target->path;
    RegistryKeys keys;
    if (const int error = StoreOf(machine).Read(keys); error != 0)
        return FromErrno(error);
    // A root opens even when the store is still empty; other paths must have an entry of their
    // own.
    if (!path.empty() && keys.find(platform::FoldCase(path)) == keys.end())
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(machine, path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    // Roots were not allocated, so closing one does nothing. Other handles are freed here and must
    // not be used or closed again.
    if (!IsRoot(key))
        delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<RegistryKeyHandle> target = ResolveOpenKey(key, KEY_QUERY_VALUE, status);
    if (!target)
        return status;
    const bool machine = target->machine;
    const std::wstring& path = target->path;
    // This is a snapshot. A caller that asks for the size first and the data second makes two
    // reads, and if the value grew in between, the second returns ERROR_MORE_DATA with the new
    // size.
    RegistryKeys keys;
    if (const int error = StoreOf(machine).Read(keys); error != 0)
        return FromErrno(error);
    auto found = keys.find(platform::FoldCase(path));
    // A non-empty path comes from a handle opened earlier, so a missing entry means the key was
    // deleted since then.
    if (found == keys.end())
        return path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    const RegistryValue* value = FindValue(found->second, name);
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<RegistryKeyHandle> target = ResolveOpenKey(key, KEY_SET_VALUE, status);
    if (!target)
        return status;
    const bool machine = target->machine;
    const std::wstring& path = target->path;
    // Null data with size 0 is allowed and stores an empty value.
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    const int error = StoreOf(machine).Update([&](RegistryKeys& keys) {
        auto found = keys.find(platform::FoldCase(path));
        if (found == keys.end()) {
            status = ERROR_KEY_DELETED;
            return false;
        }
        RegistryValue* value = FindValue(found->second, name);
        if (value == nullptr) {
            // The value pointer is taken again after push_back, since FindValue found nothing. A
            // new value goes to the end of the enumeration order; overwriting keeps the old
            // position and name spelling.
            found->second.values.push_back({name != nullptr ? name : L"", type, {}});
            value = &found->second.values.back();
        }
        value->type = type;
        value->data.assign(data, data + size);
        return true;
    });
    // A store error takes precedence over status, because a change that was not written did not
    // happen.
    return error != 0 ? FromErrno(error == ENOENT ? EACCES : error) : status;
}

LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name) {
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<RegistryKeyHandle> target = ResolveOpenKey(key, KEY_SET_VALUE, status);
    if (!target)
        return status;
    const bool machine = target->machine;
    const std::wstring& path = target->path;
    const int error = StoreOf(machine).Update([&](RegistryKeys& keys) {
        auto found = keys.find(platform::FoldCase(path));
        if (found == keys.end()) {
            status = ERROR_KEY_DELETED;
            return false;
        }
        auto& values = found->second.values;
        const std::wstring wanted = ValueName(name);
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const RegistryValue& value) { return platform::FoldCase(value.name) == wanted; });
        if (it == values.end()) {
            status = ERROR_FILE_NOT_FOUND;
            return false;
        }
        // Later values move down one place, so their indexes in RegEnumValueW change.
        values.erase(it);
        return true;
    });
    return error != 0 ? FromErrno(error) : status;
}

LSTATUS RegDeleteKeyW(HKEY root, const wchar_t* subKey) {
    const std::optional<RegistryKeyHandle> target = Resolve(root, subKey);
    if (!target)
        return ERROR_INVALID_HANDLE;
    const bool machine = target->machine;
    const std::wstring& path = target->path;
    // The root itself cannot be deleted. With a null or empty subKey and an opened handle, the
    // path is the handle's own key.
    if (path.empty())
        return ERROR_ACCESS_DENIED;
    LSTATUS status = ERROR_SUCCESS;
    const int error = StoreOf(machine).Update([&](RegistryKeys& keys) {
        const std::wstring folded = platform::FoldCase(path);
        auto found = keys.find(folded);
        if (found == keys.end()) {
            status = ERROR_FILE_NOT_FOUND;
            return false;
        }
        // Checked in the same transaction as the erase, so no other process can add a sub key in
        // between.
        if (HasSubKeys(keys, folded)) {
            status = ERROR_ACCESS_DENIED;
            return false;
        }
        keys.erase(found);
        return true;
    });
    return error != 0 ? FromErrno(error) : status;
}

LSTATUS RegQueryInfoKeyW(HKEY key, wchar_t* keyClass, DWORD* classLength, DWORD*, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                         DWORD* maxValueLength, DWORD* securityDescriptor, void*) {
    LSTATUS status = ERROR_SUCCESS;
    // Zero asks for no particular right, so a handle with any access will do.
    const std::optional<RegistryKeyHandle> target = ResolveOpenKey(key, 0, status);
    if (!target)
        return status;
    const bool machine = target->machine;
    const std::wstring& path = target->path;
    RegistryKeys keys;
    if (const int error = StoreOf(machine).Read(keys); error != 0)
        return FromErrno(error);
    const std::wstring folded = platform::FoldCase(path);
    auto found = keys.find(folded);
    if (found == keys.end())
        return path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    DWORD children = 0;
    DWORD longestChild = 0;
    const std::wstring prefix = folded.empty() ? L"" : folded + L"\\";
    for (const auto& [name, child] : keys) {
        // Only direct children count. For key "a" the prefix is "a\": "a\bb" counts with length 4
        // - 2 = 2, while "a\bb\c" is skipped because a separator follows the prefix.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find(L'\\', prefix.size()) != std::wstring::npos)
            continue;
        ++children;
        longestChild = std::max(longestChild, static_cast<DWORD>(name.size() - prefix.size()));
    }
    DWORD longestName = 0;
    DWORD longestData = 0;
    for (const RegistryValue& value : found->second.values) {
        longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
        // Data is measured in bytes, names in characters.
        longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
    }
    // Classes are not stored, so an empty one is reported. The buffer size must be read here,
    // before *classLength is overwritten with 0.
    if (keyClass != nullptr && classLength != nullptr && *classLength > 0)
        keyClass[0] = L'\0';
    if (classLength != nullptr)
        *classLength = 0;
    if (subKeys != nullptr)
        *subKeys = children;
    if (maxSubKeyLength != nullptr)
        *maxSubKeyLength = longestChild;
    if (maxClassLength != nullptr)
        *maxClassLength = 0;
    if (values != nullptr)
        *values = static_cast<DWORD>(found->second.values.size());
    if (maxValueNameLength != nullptr)
        *maxValueNameLength = longestName;
    if (maxValueLength != nullptr)
        *maxValueLength = longestData;
    if (securityDescriptor != nullptr)
        *securityDescriptor = 0;
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD*, DWORD* type, BYTE* data,
                      DWORD* size) {
    LSTATUS status = ERROR_SUCCESS;
    const std::optional<RegistryKeyHandle> target = ResolveOpenKey(key, 0, status);
    if (!target)
        return status;
    const bool machine = target->machine;
    const std::wstring& path = target->path;
    if (name == nullptr || nameLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    RegistryKeys keys;
    if (const int error = StoreOf(machine).Read(keys); error != 0)
        return FromErrno(error);
    auto found = keys.find(platform::FoldCase(path));
    if (found == keys.end())
        return path.empty() ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
    // The index is a position in a freshly read list. A caller that deletes values while counting
    // upwards would skip some, because the rest move down.
    if (index >= found->second.values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = found->second.values[index];
    // The buffer needs room for the NUL too: a 5-character name needs *nameLength of at least 6.
    // When it is too small, *nameLength is left unchanged.
    if (value.name.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::copy(value.name.begin(), value.name.end(), name);
    name[value.name.size()] = L'\0';
    *nameLength = static_cast<DWORD>(value.name.size());
    // The name is already filled in at this point, even if the data buffer turns out too small.
    return CopyData(value, type, data, size);
}
