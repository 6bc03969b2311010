// A stand-in for the game client, started by tests in place of the real game. It writes what it received into
// "standin-record-<pid>.txt" beside its own program file, then sleeps until a signal ends it:
//   pid\t<pid>         arg\t<argument> (one line per argument after argv[0])
//   cwd\t<folder>      env\t<NAME=value> (one line per variable)
//   fd\t<target>       (one line per inherited descriptor other than 0, 1 and 2: what it names)
// The record is written under a temporary name and renamed, so a reader never sees half of it.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string InheritedDescriptors() {
    std::string lines;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return lines;
    const int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == own)
            continue;
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0)
            lines += "fd\t" + std::string(target, static_cast<size_t>(length)) + "\n";
    }
    closedir(folder);
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    // Descriptors first: the record file itself must not show up among them.
    std::string record = InheritedDescriptors();
    record += "pid\t" + std::to_string(getpid()) + "\n";
    for (int i = 1; i < argc; ++i)
        record += std::string("arg\t") + argv[i] + "\n";
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
        record += std::string("cwd\t") + cwd + "\n";
    for (char** entry = environ; *entry; ++entry)
        record += std::string("env\t") + *entry + "\n";

    const std::string name = ProgramFolder() + "/standin-record-" + std::to_string(getpid()) + ".txt";
    const std::string temporary = name + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return 2;
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), name.c_str()) != 0)
        return 2;
    // Stay running (holding whatever was inherited) until a signal ends the process.
    for (;;)
        pause();
}
