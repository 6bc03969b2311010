#pragma once
// Finding processes a test started indirectly (through the launcher or a library), by reading /proc.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// The children of this process whose command name starts with `prefix` (names are cut to 15 characters).
std::vector<pid_t> ChildProcesses(const std::string& prefix);
// The same for the children of `parent`.
std::vector<pid_t> ChildProcessesOf(pid_t parent, const std::string& prefix);
// The processes whose program file is `program`.
std::vector<pid_t> ProcessesOf(const std::filesystem::path& program);
// True once every thread of the process has ended, and with them its descriptors and locks. A killed process can
// show as a zombie while its other threads still hold its files; this waits for the whole process.
bool ProcessEnded(pid_t pid);

} // namespace testsupport
