#pragma once
// The two tool modes of the launcher's command line: each does its one job and the program ends afterwards.
#include <string>

// Writes the MD5 text into the launcher section ("orvance", its "md5" child) of a server-list or launcher update
// file. A file that does not load or has no launcher section is left as it is.
void StampLauncherUpdateMd5(const std::wstring& xmlPath, const std::string& md5Text);

// Enciphers the joined contents of two files (the paths given by two environment values) into "ypk.txt" in the
// current folder, replacing it. Relative paths are taken under the program's folder. Writes nothing when both
// files are missing or empty. Always true.
bool CipherFilesNamedByEnvironment(const std::wstring& pathA, const std::wstring& pathB);
