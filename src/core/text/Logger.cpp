#include "core/text/Logger.h"

#include "core/text/TextConv.h"
#include "platform/os/DebugOutput.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <pthread.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {


constexpr size_t kFormatChars = 1024;
// How long the writer gathers the lines of a burst before writing them.
constexpr auto kGatherTime = std::chrono::milliseconds(10);

// Lock A guards the shared format buffer and is held for the whole call; lock B only around the file write.
std::recursive_mutex& FormatLock() {
    static std::recursive_mutex lock;
    return lock;
}
std::recursive_mutex& FileLock() {
    static std::recursive_mutex lock;
    return lock;
}
wchar_t g_formatBuffer[kFormatChars];

// Formats into the shared buffer. Returns the character count, or -1 when the text was cut to 1023 characters.
int FormatIntoBuffer(const wchar_t* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int count = std::vswprintf(g_formatBuffer, kFormatChars, format, copy);
    va_end(copy);
    if (count >= 0)
        return count;
    // Too long (or unprintable): format into a larger buffer and keep the first 1023 characters.
    for (size_t size = kFormatChars * 4; size <= (1u << 22); size *= 4) {
        std::vector<wchar_t> large(size);
        va_copy(copy, args);
        int n = std::vswprintf(large.data(), size, format, copy);
        va_end(copy);
        if (n >= 0) {
            std::wmemcpy(g_formatBuffer, large.data(), kFormatChars - 1);
            g_formatBuffer[kFormatChars - 1] = L'\0';
            return -1;
        }
    }
    g_formatBuffer[0] = L'\0';
    return 0;
}

std::tm LocalTime(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    return parts;
}

std::wstring FormatTimeOfDayAt(std::time_t when) {
    const std::tm t = LocalTime(when);
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"[%02d:%02d:%02d]", t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

// Texts reused from line to line under the format lock, so a burst of lines allocates nothing. Never
// destroyed: a thread may still log while the process exits.
struct LineTexts {
    std::time_t stampSecond = -1;
    std::wstring stamp; // "[hh:mm:ss]" of stampSecond
    std::wstring body;
    std::wstring line;
};
LineTexts& Texts() {
    static LineTexts* texts = new LineTexts;
    return *texts;
}

// The stamp of `now`, formatted again only when the second changes: a burst of lines shares it.
const std::wstring& StampOf(std::time_t now) {
    LineTexts& texts = Texts();
    if (now != texts.stampSecond) {
        texts.stamp = FormatTimeOfDayAt(now);
        texts.stampSecond = now;
    }
    return texts.stamp;
}

void AppendNumber(std::wstring& line, int number) {
    wchar_t digits[16];
    int count = 0;
    unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
        line += L'-';
    while (count > 0)
        line += digits[--count];
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::wmemcmp(a.data(), b.data(), a.size()) == 0;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// The log file appending lines write to. It stays open from line to line while its path still names it; a
// file that was moved or deleted meanwhile is created again at the next write, as when each line opened it.
// Guarded by the file lock.
struct OpenLogFile {
    std::wstring path;
    std::string nativePath;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    // True when the path still leads to the open file (one stat, cheaper than opening and closing it).
    bool StillAtPath(const std::wstring& wanted) const {
        if (fd < 0 || !SamePath(path, wanted))
            return false;
        struct stat info {};
        return ::stat(nativePath.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
    }

    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        path.clear();
    }
};

// Why a log file could not be opened, for the line that says so: the system's text of the error, and for a
// named pipe or a device (refused by the non-blocking open itself with ENXIO, or opened but not a file) and for
// a folder that it is not a regular file. `error` 0: it opened but is not a regular file.
std::wstring RefusalCause(int error) {
    const std::wstring notAFile = L"不是普通文件";
    if (error == 0)
        return notAFile;
    const std::wstring text = Utf8ToWide(std::generic_category().message(error));
    return error == ENXIO || error == EISDIR ? notAFile + L": " + text : text;
}

// Says once per path, on the debugger output, that the log file there cannot be written and why.
void SayRefusedOnce(const std::string& nativePath, int error) {
    static std::set<std::string>& said = *new std::set<std::string>; // never destroyed, like the other state
    if (!said.insert(nativePath).second)
        return;
    OutputDebugStringW(L"日志: " + Utf8ToWide(nativePath) + L" 无法写入 (" + RefusalCause(error) +
                       L"), 日志行不写入这个文件\r\n");
}

// Opens the log file for writing, only when it is a regular file: a named pipe or a device in its place would
// block the writer in open() or write() for good (and the exit with it), so the open never waits and what was
// opened is checked before anything is written (or truncated). Returns -1 otherwise (a folder, a read-only file
// or folder, a path too long ...); the first refusal of a path says so with its cause on the debugger output,
// and the run goes on without that log file.
int OpenForWriting(const std::string& nativePath, bool append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : 0);
    int fd;
    do
        fd = ::open(nativePath.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    int error = fd < 0 ? errno : 0;
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) != 0)
        error = errno;
    if (error == 0 && S_ISREG(info.st_mode)) {
        if (!append)
            (void)::ftruncate(fd, 0);
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    SayRefusedOnce(nativePath, error);
    return -1;
}

// What this run has written to log files so far, against its bound. Guarded by the file lock; `full` is also
// read without it, so that lines past the bound are dropped before they cost the writer anything.
struct RunBudget {
    uint64_t limit = kLogRunLimit;
    uint64_t written = 0;
    std::atomic<bool> full{false};
};
RunBudget& Budget() {
    static RunBudget& budget = *new RunBudget; // never destroyed: a thread may still log while the process exits
    return budget;
}

// Keeps of `bytes` the whole lines that fit in what the run may still write; when not all fit, adds the line that
// says the bound is reached and marks the budget full. Called under the file lock.
void FitIntoBudget(std::string& bytes) {
    RunBudget& budget = Budget();
    if (budget.written + bytes.size() > budget.limit) {
        const uint64_t room = budget.limit > budget.written ? budget.limit - budget.written : 0;
        // No byte of a GB18030 character is LF, so every LF ends a line.
        const size_t lastEnd = room == 0 ? std::string::npos : bytes.rfind('\n', static_cast<size_t>(room - 1));
        bytes.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
        bytes += WideToGb18030(FormatTimeOfDay() + L"[0]: 日志: 本次运行写入日志已达上限 " +
                               std::to_wstring(budget.limit) + L" 字节, 以后的行不再写入文件\r\n");
        budget.full = true;
    }
    budget.written += bytes.size();
}

// Appends `text` to the log file at `path` in one write, opening the file again when its path no longer
// names the open one. Nothing once the run's bound is reached. Called under the file lock.
void AppendToFile(const std::wstring& path, const std::wstring& text) {
    static OpenLogFile& open = *new OpenLogFile; // never destroyed, like the texts; the system closes it at exit
    if (Budget().full)
        return;
    if (!open.StillAtPath(path)) {
        open.Close();
        open.nativePath = WideToUtf8(path);
        open.fd = OpenForWriting(open.nativePath, true);
        struct stat info {};
        if (open.fd < 0 || ::fstat(open.fd, &info) != 0) {
            open.Close();
            return;
        }
        open.path = path;
        open.device = info.st_dev;
        open.inode = info.st_ino;
    }
    std::string bytes = WideToGb18030(text);
    FitIntoBudget(bytes);
    if (!WriteAll(open.fd, bytes))
        open.Close(); // the next line opens the file again
}

// Appending lines are handed to one writer thread, which writes all lines queued for a file in one write: a
// burst of lines (the download queue logs several per file) costs the logging thread no system call, and only
// the first line of a burst wakes the writer. The lines keep their order. FlushLog waits until every line queued before it is in the file; the process's exit
// ends the writer after it has written everything, and lines logged after that are written directly.
class LogWriter {
public:
    // Queues the line; false when the writer has ended (the caller then writes it itself).
    bool Queue(const std::wstring& path, const std::wstring& line) {
        std::lock_guard guard(m_lock);
        if (m_ended)
            return false;
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { Run(); });
            std::atexit([] { Writer().End(); });
        }
        if (m_pending.empty() || !SamePath(m_pending.back().path, path))
            m_pending.push_back({path, {}});
        m_pending.back().text += line;
        ++m_queued;
        if (m_sleeping)
            m_wake.notify_one();
        return true;
    }

    void Flush() {
        std::unique_lock guard(m_lock);
        const uint64_t target = m_queued;
        // A waiter cuts the writer's gathering short.
        ++m_flushWaiters;
        m_wake.notify_one();
        m_written.wait(guard, [&] { return m_done >= target || m_ended; });
        --m_flushWaiters;
    }

    // Writes what is queued and ends the thread; later lines are written by their callers.
    void End() {
        {
            std::lock_guard guard(m_lock);
            if (m_ended || !m_thread.joinable())
                return;
            m_ending = true;
            m_wake.notify_one();
        }
        m_thread.join();
        std::lock_guard guard(m_lock);
        m_ended = true;
        m_written.notify_all();
    }

    static LogWriter& Writer() {
        static LogWriter* writer = Make();
        return *writer;
    }

private:
    // Never destroyed: a thread may still log while the process exits. A forked child (the tests run code in
    // them) has no writer thread: it writes its lines itself; the locks are held across the fork so that the
    // child's copies are free.
    static LogWriter* Make() {
        LogWriter* writer = new LogWriter;
        pthread_atfork(
            [] {
                Writer().m_lock.lock();
                FileLock().lock();
            },
            [] {
                FileLock().unlock();
                Writer().m_lock.unlock();
            },
            [] {
                FileLock().unlock();
                Writer().m_ended = true;
                Writer().m_pending.clear();
                Writer().m_lock.unlock();
            });
        return writer;
    }

    struct Pending {
        std::wstring path;
        std::wstring text;
    };

    void Run() {
        std::vector<Pending> batch;
        std::unique_lock guard(m_lock);
        for (;;) {
            m_sleeping = true;
            m_wake.wait(guard, [&] { return !m_pending.empty() || m_ending; });
            m_sleeping = false;
            if (m_pending.empty())
                return;
            // The first line of a burst wakes the writer; the lines that follow it within a moment join its
            // write without waking anyone, so a busy update costs one wake-up per gathering, not one per line.
            m_wake.wait_for(guard, kGatherTime, [&] { return m_ending || m_flushWaiters > 0; });
            batch.swap(m_pending);
            const uint64_t queued = m_queued;
            guard.unlock();
            {
                std::lock_guard fileGuard(FileLock());
                for (const Pending& pending : batch)
                    AppendToFile(pending.path, pending.text);
            }
            batch.clear();
            guard.lock();
            m_done = queued;
            m_written.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::vector<Pending> m_pending;
    std::thread m_thread;
    uint64_t m_queued = 0; // lines queued so far
    uint64_t m_done = 0;   // lines written so far
    int m_flushWaiters = 0;
    bool m_sleeping = false; // waiting for the first line of a burst: a new line must wake it
    bool m_ending = false;
    bool m_ended = false;
};

void WriteToFile(const std::wstring& path, bool append, const std::wstring& line) {
    if (append && (path.empty() || Budget().full))
        return;
    if (append) {
        if (LogWriter::Writer().Queue(path, line))
            return;
        std::lock_guard lock(FileLock());
        AppendToFile(path, line);
        return;
    }
    // A fresh file: written once and closed after the lines queued before it; an open appending burst on it goes
    // on at its new end.
    LogWriter::Writer().Flush();
    std::lock_guard lock(FileLock());
    const int fd = OpenForWriting(WideToUtf8(path), false);
    if (fd >= 0) {
        WriteAll(fd, WideToGb18030(line));
        ::close(fd);
    }
}

// Writes the formatted text `body` as one line. `cut` tells that the text was cut to 1023 characters; an
// uncut text that ends in LF (and has more than one character) gets no further line end. Called under the
// format lock, which keeps the lines of all threads whole and in one order in the file and the debugger.
void EmitLine(const std::wstring* path, int number, bool append, bool alsoDebugger, std::wstring_view body,
              bool cut) {
    std::wstring& line = Texts().line;
    const std::time_t now = std::time(nullptr);
    line.assign(StampOf(now));
    line += L'[';
    AppendNumber(line, number);
    line += L"]: ";
    line.append(body);
    if (cut || body.size() < 2 || body.back() != L'\n')
        line += L"\r\n";
    if (path != nullptr)
        WriteToFile(*path, append, line);
    if (alsoDebugger)
        OutputDebugStringW(line);
}

bool WriteLine(const std::wstring* path, int number, bool append, bool alsoDebugger, const wchar_t* format,
               va_list args) {
    std::lock_guard lock(FormatLock());
    const int count = FormatIntoBuffer(format, args);
    if (count == 0)
        return true;
    const size_t length = count < 0 ? kFormatChars - 1 : static_cast<size_t>(count);
    EmitLine(path, number, append, alsoDebugger, std::wstring_view(g_formatBuffer, length), count < 0);
    return true;
}

// LogLine's "%ls\r\n" without a printf pass: the text up to any NUL, the line end, at most 1023 characters.
void WriteTextLine(const std::wstring* path, const std::wstring& text) {
    std::lock_guard lock(FormatLock());
    std::wstring& body = Texts().body;
    body.assign(text.c_str(), std::wcslen(text.c_str()));
    body += L"\r\n";
    const bool cut = body.size() > kFormatChars - 1;
    if (cut)
        body.resize(kFormatChars - 1);
    EmitLine(path, 0, true, true, body, cut);
}

} // namespace

bool WriteLogEx(const std::wstring& path, int number, bool append, bool alsoDebugger, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLine(&path, number, append, alsoDebugger, format, args);
    va_end(args);
    return true;
}

bool WriteLog(int number, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLine(nullptr, number, false, true, format, args);
    va_end(args);
    return true;
}

LockedValue<std::wstring> g_LogFilePath;

void SetLogFilePath(const std::wstring& path) {
    g_LogFilePath.Set(path);
}

std::wstring GetLogFilePath() {
    return g_LogFilePath.Get();
}

void LogLine(const std::wstring& text) {
    const std::wstring path = GetLogFilePath();
    WriteTextLine(path.empty() ? nullptr : &path, text);
}

void FlushLog() {
    LogWriter::Writer().Flush();
}

void SetLogRunLimit(uint64_t bytes) {
    FlushLog();
    std::lock_guard lock(FileLock());
    RunBudget& budget = Budget();
    budget.limit = bytes;
    budget.written = 0;
    budget.full = false;
}

void LogLineDefault(const std::wstring& text) {
    WriteTextLine(nullptr, text);
}

std::wstring FormatTimeOfDay() {
    return FormatTimeOfDayAt(std::time(nullptr));
}

std::wstring FormatDateTime() {
    static const wchar_t* const kWeekdays[] = {L"星期天", L"星期一", L"星期二", L"星期三",
                                               L"星期四", L"星期五", L"星期六"};
    const std::tm t = LocalTime(std::time(nullptr));
    wchar_t buffer[128];
    std::swprintf(buffer, 128, L"%4d-%02d-%02d %02d:%02d:%02d %ls", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, kWeekdays[t.tm_wday % 7]);
    return buffer;
}
