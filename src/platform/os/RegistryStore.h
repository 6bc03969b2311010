#pragma once
// The registry stand-in's storage: one text file per root folder holding every key and its typed values.
// Each change is one transaction: take the folder's lock file (flock), read the file, change it, write a temp
// file and rename it over the old one. So concurrent writers in different processes lose nothing, and a crash
// never leaves a half-written store behind.
#include "platform/os/FoldCase.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct RegistryValue {
    std::wstring name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

struct RegistryKey {
    std::wstring path; // as first created, segments joined with '\'
    std::vector<RegistryValue> values;
    std::vector<std::string> unreadLines; // lines this version could not read, written back unchanged
};

// Keys by their path folded to lower case: key and value names compare without regard to case.
using RegistryKeys = std::map<std::wstring, RegistryKey>;

// "a\\b\" -> "a\b": separators collapsed, empty segments dropped.
std::wstring NormalizeKeyPath(const std::wstring& path);

std::string SerializeRegistry(const RegistryKeys& keys);
RegistryKeys ParseRegistry(const std::string& text);

class RegistryStore {
public:
    // A shared store (the machine-wide one) is readable by every user; a private one only by its owner.
    RegistryStore(std::string folder, bool shared) : m_folder(std::move(folder)), m_shared(shared) {}

    // Reads under a shared lock. Returns 0 or an errno value.
    int Read(RegistryKeys& keys) const;
    // Reads, lets `change` edit the keys, and writes them back when it returns true, all under the exclusive
    // lock. The result is 0 or an errno value; `change` may report its own result through its captures.
    int Update(const std::function<bool(RegistryKeys&)>& change) const;

    std::string FilePath() const { return m_folder + "/registry.dat"; }

private:
    int Lock(int operation, int& fd, bool create) const;
    std::string m_folder;
    bool m_shared;
};

} // namespace platform
