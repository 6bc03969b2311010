#include "support/StandInGame.h"

#include "support/WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

namespace testsupport {

std::filesystem::path StandInGameProgram() {
    return STAND_IN_GAME_PATH;
}

bool InstallStandInGame(const std::filesystem::path& target) {
    std::error_code error;
    // Needs no check of its own: the copy overwrites the error code and fails itself if the folder
    // is missing.
    std::filesystem::create_directories(target.parent_path(), error);
    std::filesystem::copy_file(StandInGameProgram(), target, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error)
        return false;
    std::filesystem::permissions(target, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 error);
    return !error;
}

bool StandInRecord::Holds(const std::string& path) const {
    for (const std::string& target : descriptors)
        if (target == path)
            return true;
    return false;
}

std::vector<StandInRecord> ReadStandInRecords(const std::filesystem::path& folder) {
    std::vector<StandInRecord> records;
    std::error_code error;
    // With the error code, a missing folder gives an empty result instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // A record still being written ends in ".txt.part", so its extension is ".part" and it is
        // skipped until it is renamed.
        if (name.rfind("standin-record-", 0) != 0 || entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        StandInRecord record;
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string key = line.substr(0, tab);
            const std::string value = line.substr(tab + 1);
            if (key == "pid") {
                record.pid = std::atoi(value.c_str());
            } else if (key == "arg") {
                record.args.push_back(value);
            } else if (key == "cwd") {
                record.cwd = value;
            } else if (key == "fd") {
                record.descriptors.push_back(value);
            } else if (key == "env") {
                // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
                const size_t equals = value.find('=');
                if (equals != std::string::npos)
                    record.env[value.substr(0, equals)] = value.substr(equals + 1);
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

bool EndStandIn(int pid, bool kill) {
    // kill() takes 0 and negative numbers as process groups, so the default pid of an unfilled
    // record would signal the test's own group.
    if (pid <= 0)
        return false;
    ::kill(pid, kill ? SIGKILL : SIGTERM);
    // The launcher side reaps its children, so the process disappears once it has ended.
    return WaitUntil([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; });
}

} // namespace testsupport
