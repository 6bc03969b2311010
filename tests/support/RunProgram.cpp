/*
 * Starts a program with posix_spawn and collects its exit code within a time limit. SpawnProgram
 * returns a process id that must go to WaitProgram once, since waiting also removes the ended
 * child from the process table.
 */
#include "support/RunProgram.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/WaitUntil.h"

extern char** environ;

namespace testsupport {

pid_t SpawnProgram(const std::vector<std::string>& args, const std::filesystem::path& output) {
    if (args.empty())
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in order, so output is already open here. Both streams share one file
    // position and keep the order of their writes.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn wants writable char pointers; the copy owns the text they point to until the
    // call returns.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : 0;
}

int WaitProgram(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    pid_t ended = 0;
    // WNOHANG gives 0 while the child runs; its id or an error ends the wait.
    if (!WaitUntil([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; }, limit)) {
        kill(pid, SIGKILL);
        // Reaps the killed child, so no zombie is left.
        waitpid(pid, &status, 0);
        return -1;
    }
    return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& output,
               std::chrono::milliseconds limit) {
    const pid_t pid = SpawnProgram(args, output);
    return pid == 0 ? -1 : WaitProgram(pid, limit);
}

} // namespace testsupport
