#pragma once
// The files and folders of a folder tree, as the list and package makers write them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TreeItem {
    std::string relative; // UTF-8, '/'-separated, without a leading or trailing separator
    bool isFolder = false;
    uint64_t size = 0;
};

// Every file and folder below `folder` in byte order of `relative` (a folder before what it holds); symbolic
// links are left out. False, with a reason, when the folder cannot be read or a name holds a comma, a line
// break or a backslash (the list formats could not say it).
bool ListTree(const std::filesystem::path& folder, std::vector<TreeItem>& items, std::string& error);

// A path as the launcher's wide-string functions take it.
std::wstring WidePath(const std::filesystem::path& path);
