#include "platform/os/Spawn.h"
#include "platform/os/ChildReaper.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// A relative program path would otherwise be resolved inside the child's new working folder.
std::string AbsoluteProgram(const std::string& program) {
    if (program.empty() || program.front() == '/')
        return program;
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return program;
    return std::string(buffer) + "/" + program;
}

void StartReaper(const std::shared_ptr<ChildProcess>& child) {
    ReapChild(child->pid(), [child](int status) { child->MarkEnded(status); });
}

// The descriptors shared with started programs; the lock is held from reading them until the child holds its
// copies, so none is closed (and its number reused) in between.
std::mutex g_sharedLock;
std::set<int> g_shared;

// The child keeps standard input, output and error and the shared descriptors (their close-on-exec flag cleared
// there: a dup2 onto itself); every other descriptor is closed, whatever a library left open without the flag.
void KeepOnlySharedDescriptors(posix_spawn_file_actions_t& actions) {
    int next = 3;
    for (const int fd : g_shared) {
        for (; next < fd; ++next)
            posix_spawn_file_actions_addclose(&actions, next);
        posix_spawn_file_actions_adddup2(&actions, fd, fd);
        next = fd + 1;
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, next);
}

} // namespace

void ShareWithStartedPrograms(int fd) {
    std::lock_guard lock(g_sharedLock);
    g_shared.insert(fd);
}

void CloseSharedDescriptor(int fd) {
    {
        std::lock_guard lock(g_sharedLock);
        g_shared.erase(fd);
    }
    close(fd);
}

bool ChildProcess::WaitForExit(uint32_t timeoutMs) {
    std::unique_lock lock(m_lock);
    return m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}

int ChildProcess::ExitStatus() {
    std::lock_guard lock(m_lock);
    return m_done ? m_status : -1;
}

void ChildProcess::MarkEnded(int status) {
    {
        std::lock_guard lock(m_lock);
        m_done = true;
        m_status = status;
    }
    m_ended.notify_all();
}

std::shared_ptr<ChildProcess> SpawnProcess(const SpawnRequest& request, int* error) {
    const std::string program = AbsoluteProgram(request.program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!request.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());
    std::unique_lock sharedLock(g_sharedLock, std::defer_lock);
    if (request.inheritDescriptors) {
        sharedLock.lock();
        KeepOnlySharedDescriptors(actions);
    } else {
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    // The child starts with no blocked signals and default handlers, whatever this process changed.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                             (request.newSession ? POSIX_SPAWN_SETSID : 0)));

    pid_t pid = -1;
    const int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    if (sharedLock.owns_lock())
        sharedLock.unlock();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        if (error != nullptr)
            *error = result;
        return nullptr;
    }
    auto child = std::make_shared<ChildProcess>(pid);
    StartReaper(child);
    return child;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && IsExecutableFile(folder + "/" + name))
            return folder + "/" + name;
        start = end + 1;
    }
    return {};
}

} // namespace platform
