#pragma once
// Starting programs without a shell (the stand-in for CreateProcess): posix_spawn with an argument vector, a
// working folder, the caller's environment as it is at the call, and a choice of which descriptors the child
// inherits. Every child is reaped (ChildReaper.h), so an ended child never lingers as a zombie.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct SpawnRequest {
    std::string program;                // UTF-8 path of the executable; never searched in PATH
    std::vector<std::string> arguments; // argv[1] on; argv[0] is the program path
    std::string workingDirectory;       // empty: the caller's current folder
    // true: the descriptors shared with ShareWithStartedPrograms reach the child (like inheritable handles)
    // besides standard input, output and error; false: only those three do.
    bool inheritDescriptors = false;
    // true: the child starts a session of its own, so it outlives a terminal the caller's session closes.
    bool newSession = false;
};

// A started child. The reaper records its end; any thread may wait for it.
class ChildProcess {
public:
    explicit ChildProcess(int pid) : m_pid(pid) {}
    int pid() const { return m_pid; }
    // True when the child ended within the time (0 only looks).
    bool WaitForExit(uint32_t timeoutMs);
    // The wait status of waitpid once ended, else -1.
    int ExitStatus();

    void MarkEnded(int status); // called by the reaper

private:
    int m_pid;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    int m_status = -1;
};

// Lets programs started with inheritDescriptors receive `fd` under its own number (the stand-in for an
// inheritable handle). It stays close-on-exec in this process and is made inheritable only in such a child, so
// no other program started meanwhile (a browser, a web process) ever receives it.
void ShareWithStartedPrograms(int fd);
// Stops sharing `fd` (when it was shared) and closes it; never while a start is handing it over.
void CloseSharedDescriptor(int fd);

// Starts the program; null with `error` (when given) set to the errno value when it cannot be started
// (missing or not executable program, bad working folder, no resources).
std::shared_ptr<ChildProcess> SpawnProcess(const SpawnRequest& request, int* error = nullptr);

// True when `path` names an executable regular file.
bool IsExecutableFile(const std::string& path);
// The first executable called `name` in the folders of $PATH; empty when there is none.
std::string FindInPath(const std::string& name);

} // namespace platform
