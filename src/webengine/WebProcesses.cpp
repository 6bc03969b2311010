#include "webengine/WebProcesses.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace webengine {
namespace {

// WebKit's web process program, as the kernel keeps a command name: cut to 15 characters.
constexpr char kWebProcessName[] = "WebKitWebProces";

bool IsWebProcess(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == kWebProcessName;
}

} // namespace

std::vector<pid_t> WebProcesses() {
    std::vector<pid_t> found;
    std::error_code error;
    // A child is listed under the thread that started it, whichever of the program's threads that was.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        pid_t pid = 0;
        while (children >> pid)
            if (IsWebProcess(pid))
                found.push_back(pid);
    }
    return found;
}

size_t ResidentMb(pid_t pid) {
    // "size resident shared ..." in pages.
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    size_t size = 0;
    size_t resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) >> 20;
}

void EndWebProcesses() {
    for (pid_t pid : WebProcesses())
        kill(pid, SIGKILL);
}

} // namespace webengine
