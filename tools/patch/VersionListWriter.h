#pragma once
// Writes the version list of a folder: one line "/path,size,MD5,1" per file and "/path/,0,0,1" per folder, in
// byte order of the paths, UTF-8 with CR LF. The list file itself is left out when it lies inside the folder.
#include <filesystem>
#include <string>

// False, with a reason, when the folder cannot be read, a name cannot be listed or the list cannot be written.
bool WriteVersionList(const std::filesystem::path& folder, const std::filesystem::path& out, std::string& error);
