#pragma once
// Running a built program from a test as a separate process: an argument vector (never a shell), no input,
// and its standard output and error appended to a file the test reads afterwards.
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// Starts args[0] with the arguments; 0 when it cannot start.
pid_t SpawnProgram(const std::vector<std::string>& args, const std::filesystem::path& output);
// The exit code of the started program, or -1 when it did not exit normally or did not end within `limit`
// (it is killed then).
int WaitProgram(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60));
// SpawnProgram then WaitProgram; -1 when it cannot start.
int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& output,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

} // namespace testsupport
