#pragma once
// The crash handler: when the process receives SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT, it writes a dump file
// into the dump folder, renames it to "<program base name>_<YYYY_MM_DD_HH_MM_SS>.dmp" (local time), and then
// lets the signal end the process as it would have without the handler (the exit status stays a crash).
// On the thread that installs it (the main thread) the handler runs on an alternate stack, so a stack overflow
// there is caught too. It uses only async-signal-safe calls: everything it needs (paths, names, the time-zone
// offset) is prepared at install, so a change of daylight-saving time during the run is not seen in the name.
//
// Dump file format (plain text, '\n'-separated lines; numbers in hex with "0x" unless said otherwise):
//   VUDAZEZORE-CRASH-DUMP 1
//   signal: <decimal number> <name>
//   code: <decimal si_code>
//   fault-address: 0x<address>
//   pid: <decimal>
//   program: <full path of the program file>
//   registers:
//   <name> 0x<value>                    one line per register (x86-64: rip, rsp, rbp, rax ... r15, eflags)
//   backtrace:
//   0x<address>                         one line per frame, innermost first
//   symbols:
//   <text>                              the frames as the C library names them (backtrace_symbols_fd)
//   maps:
//   <text>                              a copy of /proc/self/maps: which file each address belongs to
//   end
// A dump cut short (a second fault while writing) lacks the "end" line; readers print what is there.
// While it is written the dump is called "<dump id>.dmp" (a fresh id per installation); the rename to the
// time-stamped name does not replace an existing file: a second crash within the same second keeps the id name.
#include <memory>
#include <string>

class CrashHandler {
public:
    ~CrashHandler(); // puts the signal actions back that were there before
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

private:
    friend std::unique_ptr<CrashHandler> InstallCrashHandler(const std::wstring& dumpFolder);
    CrashHandler() = default;
};

// Installs the handler with dumps going to `dumpFolder`; removed when the returned object goes. Null when the
// handler cannot be installed (or another one is installed already): the process then runs without one.
std::unique_ptr<CrashHandler> InstallCrashHandler(const std::wstring& dumpFolder);

// The dump's final name for a program path and a broken-down local time: "<base>_<YYYY_MM_DD_HH_MM_SS>.dmp",
// where the base is the file name without folder and without its last extension. At most 259 characters.
std::string CrashDumpName(const std::string& programPath, int year, int month, int day, int hour, int minute,
                          int second);
