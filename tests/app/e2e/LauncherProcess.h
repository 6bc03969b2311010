#pragma once
// Runs a built program (the launcher, a tool) as a real child process for end-to-end tests: arguments, extra
// environment values, working folder, and its standard output and error collected while it runs. With a
// terminal the child gets a pseudo-terminal as standard input, output and error, so tests can answer the
// questions a terminal would be asked.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace e2e {

struct ProcessEnd {
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
};

class ChildProgram {
public:
    // `env` holds "NAME=value" entries that replace or add to the test's own environment; "-NAME" removes one.
    ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::filesystem::path& workingFolder,
                 bool terminal = false);
    ~ChildProgram(); // kills a child that still runs
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // Waits (at most 30 s) until the output holds the text; true when it does.
    bool WaitForOutput(const std::string& text);
    // Writes to the child's terminal (terminal children only).
    void Type(const std::string& text);
    void Signal(int signal);
    // Waits for the child to end and for its output to close.
    ProcessEnd Wait();
    std::string Output();

private:
    void ReadLoop();

    pid_t m_pid = -1;
    int m_outputFd = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_output;
    bool m_closed = false;
    bool m_waited = false;
    ProcessEnd m_end;
};

// Runs to the end; the end and the output.
struct RunResult {
    ProcessEnd end;
    std::string output;
};
RunResult RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::filesystem::path& workingFolder);

} // namespace e2e
