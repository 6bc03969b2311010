#pragma once
// Where the installer puts the client by default, and which folder names it accepts. In place of drive letters
// the candidates are the home folder and then the writable local mounts; the one with the most free space wins.
#include <cstdint>
#include <string>
#include <vector>

struct InstallFolderCandidate {
    std::wstring folder;
    uint64_t freeBytes = 0; // free bytes available to this user
};

// The home folder, then every mount point of a local file system (from /proc/self/mounts; pseudo, network and
// read-only file systems left out) that this user may write to, each with its free space. Folders whose free
// space cannot be read are left out. The home folder is listed first so that it wins a tie.
std::vector<InstallFolderCandidate> InstallFolderCandidates();

// The candidate with strictly the most free space, the first of equals; empty when the list is empty or every
// candidate has no free space.
std::wstring PickInstallRoot(const std::vector<InstallFolderCandidate>& candidates);

// The default install folder: the picked root + '/' + the shortcut name + '/'. Without any usable candidate the
// home folder stands in, so the folder is always absolute.
std::wstring DefaultInstallFolder(const std::wstring& shortcutName);

// Whether the folder text may be used as an install folder: none of < > " \ | * ? and no control character.
// '/' separates folders here and is allowed. An empty text is valid (it stands for the program folder).
bool IsValidInstallFolderName(const std::wstring& folder);
