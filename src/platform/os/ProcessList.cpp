#include "platform/os/ProcessList.h"
#include "platform/os/RegularFile.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <sstream>
#include <unistd.h>

namespace platform {
namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A small file under /proc of the process; empty when it is gone or cannot be read.
std::string ProcFile(const std::string& path) {
    std::string text;
    ReadRegularFile(path, kSmallFileLimit, text);
    return text;
}

std::string ExeNameOf(const std::string& procDir) {
    char target[PATH_MAX];
    const ssize_t length = readlink((procDir + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string path(target, static_cast<size_t>(length));
        // A program replaced while it runs reads "<path> (deleted)".
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return BaseName(path);
    }
    // Processes of other users hide their exe link; the command line is still readable.
    std::istringstream cmdline(ProcFile(procDir + "/cmdline"));
    std::string first;
    if (std::getline(cmdline, first, '\0') && !first.empty())
        return BaseName(first);
    std::istringstream comm(ProcFile(procDir + "/comm"));
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> processes;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return processes;
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        const std::string exeName = ExeNameOf("/proc/" + name);
        if (!exeName.empty())
            processes.push_back({std::atoi(name.c_str()), exeName});
    }
    closedir(proc);
    return processes;
}

} // namespace platform
