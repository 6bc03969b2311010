#pragma once
// TEMPORARY stand-in until the version-list reader lands; replaced at merge.
#include <cstdint>
#include <map>
#include <string>

struct VerFileEntry {
    std::wstring path;
    int64_t size = 0;
    std::string sizeText;
    std::string md5;
    int flag = 0;
    int kind = 0;
};
using VerFileMap = std::map<std::wstring, VerFileEntry>;

bool DiffVersionFiles(VerFileMap& entries, const std::wstring& installedPath, const std::wstring& newPath);
