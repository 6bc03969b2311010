#pragma once
// The program folder: the folder that holds the running launcher file, without a trailing separator. The data
// folders of the launcher ("data/recent", "data/SvrListBak", "Log" ...) lie under it. The application start-up
// may set it once; until then it is the folder of the running program file.
#include <string>

std::wstring GetProgramFolder();
void SetProgramFolder(const std::wstring& folder);
