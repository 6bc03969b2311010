#pragma once
// The recent-servers file of one server list: "data/recent/recentsvr<groupid>.xml" under the program folder,
// a "root" element with one "item" per recently played server, newest first. The game start writes it; the
// server tree reads it.
#include <string>

// The file's path for the list's group id (GB18030). False, with a logged error, when the group id would not
// keep the file name one plain name inside the folder.
bool RecentServerFilePath(const std::string& groupid, std::wstring& path);

// Puts the server at the top of the file (removing older items of the same id and name) and saves it. Failures
// leave the file as it was and are not reported.
void SaveRecentServer(const std::string& groupid, const std::string& id, const std::string& clientname,
                      const std::string& flag, const std::string& res, const std::string& clientverno);
