/*
 * Finds processes by parent and command name or by program file, and tells whether one has ended,
 * all from Linux's /proc and process descriptors. Each lookup walks /proc afresh, so a result is a
 * snapshot and a process may vanish in between.
 */
#include "support/ProcessLookup.h"

#include <cerrno>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The pids listed in /proc.
std::vector<pid_t> AllProcesses() {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

} // namespace

std::vector<pid_t> ChildProcesses(const std::string& prefix) {
    return ChildProcessesOf(getpid(), prefix);
}

std::vector<pid_t> ChildProcessesOf(pid_t parent, const std::string& prefix) {
    std::vector<pid_t> found;
    for (const pid_t pid : AllProcesses()) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (command) state parent ...": the command may hold blanks and parentheses.
        const size_t open = line.find('('), close = line.rfind(')');
        // A process that ended since the listing leaves the line empty and is skipped. In "42 (a
        // (b) c) S 7" the last ')' ends the command, and two characters on begins "S 7".
        if (open == std::string::npos || close == std::string::npos || close + 2 > line.size())
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parentPid = 0;
        rest >> state >> parentPid;
        // The kernel cuts this name to 15 characters, so a longer prefix cannot match a normal
        // process; an empty one matches every child.
        if (parentPid == parent && line.compare(open + 1, prefix.size(), prefix) == 0)
            found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> ProcessesOf(const fs::path& program) {
    std::vector<pid_t> found;
    for (const pid_t pid : AllProcesses()) {
        std::error_code error;
        // The link holds an absolute path, so `program` must be one too. Unreadable links are
        // skipped.
        const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe == program)
            found.push_back(pid);
    }
    return found;
}

bool ProcessEnded(pid_t pid) {
    // A process descriptor reads as ready once the whole thread group has exited.
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    // ESRCH means the process is already gone; any other failure counts as not ended.
    if (fd < 0)
        return errno == ESRCH;
    pollfd watch{static_cast<int>(fd), POLLIN, 0};
    const bool ended = poll(&watch, 1, 0) == 1;
    close(static_cast<int>(fd));
    return ended;
}

} // namespace testsupport
