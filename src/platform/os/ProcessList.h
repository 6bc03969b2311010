#pragma once
// The running processes, read from /proc (the stand-in for a process snapshot).
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
    int pid = 0;
    std::string exeName; // file name of the program: of /proc/<pid>/exe, else of argv[0], else the comm name
};

std::vector<ProcessEntry> ListProcesses();

} // namespace platform
