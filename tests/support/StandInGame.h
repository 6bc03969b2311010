#pragma once
// The stand-in game program for game-start tests (tests/support/standin): copied into a test's program folder
// under the game's file name, it records its arguments, working folder, environment and inherited descriptors
// in "standin-record-<pid>.txt" beside itself and stays running until it is ended.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The built stand-in program.
std::filesystem::path StandInGameProgram();
// Copies the stand-in program to `target` (executable); false when the copy fails.
bool InstallStandInGame(const std::filesystem::path& target);

struct StandInRecord {
    int pid = 0;
    std::vector<std::string> args; // after the program path
    std::string cwd;
    std::map<std::string, std::string> env;
    std::vector<std::string> descriptors; // targets of the inherited descriptors

    // True when the variable is present (maybe empty).
    bool HasEnv(const std::string& name) const { return env.count(name) != 0; }
    // True when one of the inherited descriptors names this file.
    bool Holds(const std::string& path) const;
};

// The records the stand-in programs of `folder` wrote so far, in no particular order.
std::vector<StandInRecord> ReadStandInRecords(const std::filesystem::path& folder);
// Ends the stand-in with that pid (SIGTERM, or SIGKILL when `kill`) and waits until it is gone. False when it
// was still there after the wait limit.
bool EndStandIn(int pid, bool kill = false);

} // namespace testsupport
