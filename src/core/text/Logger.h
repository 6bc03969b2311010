#pragma once
// The launcher's trace: one line per call with the time of day, a bracketed number and a text, appended to
// the log file in GB18030 and copied to the debugger output. Any thread may log; lines never interleave.
// Lines for the file are written by one writer thread, a burst of them in one write; the file stays open from
// line to line while its path still names it. Every line is in the file before the process exits normally;
// paths that end the process at once call FlushLog first.
#include "core/system/LockedValue.h"

#include <cstdint>
#include <string>

// Full path of the log file, set by the application start-up once it has opened the log; empty (the default)
// sends lines to the debugger only. Only a regular file is written: anything else at the path (a named pipe, a
// device, a folder) and a path that cannot be opened for writing (read-only, too long) leave the run without a
// log file, said once with the cause on the debugger output. Any thread may read or set it, directly or through
// the two calls below.
extern LockedValue<std::wstring> g_LogFilePath;
void SetLogFilePath(const std::wstring& path);
std::wstring GetLogFilePath();

// Formats (wide printf, "%ls" for a wide text) at most 1023 characters and writes one line to `path`
// (when append is set) and to the debugger output (when alsoDebugger is set). An empty text writes nothing.
bool WriteLogEx(const std::wstring& path, int number, bool append, bool alsoDebugger, const wchar_t* format, ...);
// The same line, written to the debugger output only.
bool WriteLog(int number, const wchar_t* format, ...);

// The one logging call of the system: the finished text as one line, number 0.
void LogLine(const std::wstring& text);
// Returns once every line logged before the call is in its file.
void FlushLog();

// What one run writes to log files is bounded: the lines that would pass the bound are not written, one line
// says the bound was reached, and later lines go to the debugger output only. The bound holds a first install
// of a large client (one line per file, 200,000 files of long paths) with what follows it, and still stops a
// page or a loop that logs without end before it fills the disk.
inline constexpr uint64_t kLogRunLimit = 64u << 20;
// Sets the bound and counts from zero again (tests set a small one).
void SetLogRunLimit(uint64_t bytes);
// The same as LogLine, to the debugger output only, whatever the log path.
void LogLineDefault(const std::wstring& text);

// "[hh:mm:ss]" of the local time.
std::wstring FormatTimeOfDay();
// "yyyy-mm-dd hh:mm:ss 星期N" of the local time.
std::wstring FormatDateTime();
