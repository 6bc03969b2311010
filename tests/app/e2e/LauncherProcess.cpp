/*
 * Starts a program for the end-to-end tests, collects what it prints and reports how it ended. The
 * constructor launches it on a pseudo terminal or on a pipe, and a reader thread then appends the
 * output to a shared text until the stream closes. That text and the closed flag are guarded by
 * one lock, and a condition variable wakes the callers waiting for a certain text or for the end.
 * Wait collects the exit status once and keeps it for later calls, and the destructor kills a
 * program nobody has waited for.
 */
#include "LauncherProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

// Starts from this process's environment and applies the changes in order, so a later one wins.
// "NAME=value" sets a variable and "-NAME" removes it. Only the first '=' splits, so "A=b=c" gives
// A the value "b=c".
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const std::string& change : changes) {
        if (!change.empty() && change[0] == '-') {
            values.erase(change.substr(1));
            continue;
        }
        const size_t equals = change.find('=');
        if (equals != std::string::npos)
            values[change.substr(0, equals)] = change.substr(equals + 1);
    }
    std::vector<std::string> merged;
    for (const auto& [name, value] : values)
        merged.push_back(name + "=" + value);
    return merged;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the program
// is started. The null at the end is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProgram::ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::filesystem::path& workingFolder,
                           bool terminal) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Everything that allocates memory is done before the fork, because the child of a process
    // with several threads may only make simple system calls until it executes the new program.
    std::vector<std::string> envp = MergedEnvironment(env);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(envp);
    if (terminal) {
        int master = -1;
        // The child gets the terminal as input, output and error, and the parent reads and writes
        // all of it through the master side.
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (chdir(workingFolder.c_str()) != 0)
                _exit(127);
            execve(argvPointers[0], argvPointers.data(), envPointers.data());
            // _exit leaves without running the test program's own exit handlers in the forked
            // copy; 127 is the shell's code for a command that could not be run.
            _exit(127);
        }
        m_pid = pid;
        m_outputFd = master;
    } else {
        int pipeFds[2];
        // Close-on-exec keeps the pipe ends themselves out of the new program; the copies made for
        // its output and error do not inherit that flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, devNull, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        pid_t pid = -1;
        if (posix_spawn(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data()) == 0)
            m_pid = pid;
        posix_spawn_file_actions_destroy(&actions);
        close(devNull);
        // The parent must give up its writing end, or the reader would never see the end of the
        // output.
        close(pipeFds[1]);
        m_outputFd = pipeFds[0];
    }
    if (m_pid > 0)
        m_reader = std::thread([this] { ReadLoop(); });
}

// The order matters: the program is ended first so that the reader can finish, and the descriptor
// is closed only after the thread that reads from it is joined.
ChildProgram::~ChildProgram() {
    if (m_pid > 0 && !m_waited) {
        kill(m_pid, SIGKILL);
        Wait();
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_outputFd >= 0)
        close(m_outputFd);
}

void ChildProgram::ReadLoop() {
    char buffer[4096];
    for (;;) {
        // The read blocks without holding the lock, so callers can look at the output meanwhile.
        const ssize_t count = read(m_outputFd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        std::lock_guard lock(m_lock);
        // An error counts as the end too: a terminal's master side reports one, not zero bytes,
        // once the program's side is closed.
        if (count <= 0) {
            m_closed = true;
            m_changed.notify_all();
            return;
        }
        m_output.append(buffer, static_cast<size_t>(count));
        m_changed.notify_all();
    }
}

// Waits up to 30 seconds but gives up as soon as the output closes. The text is searched again
// afterwards, because a closed output also ends the wait.
bool ChildProgram::WaitForOutput(const std::string& text) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(30),
                              [&] { return m_output.find(text) != std::string::npos || m_closed; }) &&
           m_output.find(text) != std::string::npos;
}

// Reaches the program only in terminal mode; with a pipe its input is /dev/null.
void ChildProgram::Type(const std::string& text) {
    if (write(m_outputFd, text.data(), text.size()) < 0)
        return;
}

void ChildProgram::Signal(int signal) {
    // Once the status is collected the system may give the same process number to another program,
    // so no signal is sent after that.
    if (m_pid > 0 && !m_waited)
        kill(m_pid, signal);
}

ProcessEnd ChildProgram::Wait() {
    if (m_pid <= 0 || m_waited)
        return m_end;
    int status = 0;
    // A signal arriving here interrupts the call without a result, so it is repeated.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_waited = true;
    if (WIFEXITED(status))
        m_end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        m_end.signal = WTERMSIG(status);
    // The output closes when the last process holding it (a child the program started) has ended.
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_closed; });
    return m_end;
}

std::string ChildProgram::Output() {
    std::lock_guard lock(m_lock);
    return m_output;
}

// The output is taken after Wait, which gives the reader time to collect the last lines.
RunResult RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::filesystem::path& workingFolder) {
    ChildProgram child(program, args, env, workingFolder);
    RunResult result;
    result.end = child.Wait();
    result.output = child.Output();
    return result;
}

} // namespace e2e
