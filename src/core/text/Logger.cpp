#include "core/text/Logger.h"

#include "core/system/LockedValue.h"
#include "core/text/TextConv.h"
#include "platform/os/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <mutex>
#include <vector>

namespace {

LockedValue<std::wstring> g_logFilePath;

constexpr size_t kFormatChars = 1024;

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

std::wstring BuildLine(int number, int count) {
    std::wstring line = FormatTimeOfDay();
    line += fmt::format(L"[{}]", number);
    line += L": ";
    const size_t length = count < 0 ? kFormatChars - 1 : static_cast<size_t>(count);
    line.append(g_formatBuffer, length);
    if (!(count >= 2 && g_formatBuffer[count - 1] == L'\n'))
        line += L"\r\n";
    return line;
}

void WriteToFile(const std::wstring& path, bool append, const std::wstring& line) {
    if (append && path.empty())
        return;
    std::lock_guard lock(FileLock());
    const std::string bytes = WideToGb18030(line);
    FILE* file = std::fopen(WideToUtf8(path).c_str(), append ? "ab" : "wb");
    if (file == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool WriteLine(const std::wstring* path, int number, bool append, bool alsoDebugger, const wchar_t* format,
               va_list args) {
    std::lock_guard lock(FormatLock());
    const int count = FormatIntoBuffer(format, args);
    if (count == 0)
        return true;
    const std::wstring line = BuildLine(number, count);
    if (path != nullptr)
        WriteToFile(*path, append, line);
    if (alsoDebugger)
        OutputDebugStringW(line);
    return true;
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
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

void SetLogFilePath(const std::wstring& path) {
    g_logFilePath.Set(path);
}

std::wstring GetLogFilePath() {
    return g_logFilePath.Get();
}

void LogLine(const std::wstring& text) {
    const std::wstring path = GetLogFilePath();
    if (!path.empty())
        WriteLogEx(path, 0, true, true, L"%ls\r\n", text.c_str());
    else
        WriteLog(0, L"%ls\r\n", text.c_str());
}

void LogLineDefault(const std::wstring& text) {
    WriteLog(0, L"%ls\r\n", text.c_str());
}

std::wstring FormatTimeOfDay() {
    const std::tm t = LocalNow();
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"[%02d:%02d:%02d]", t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::wstring FormatDateTime() {
    static const wchar_t* const kWeekdays[] = {L"星期天", L"星期一", L"星期二", L"星期三",
                                               L"星期四", L"星期五", L"星期六"};
    const std::tm t = LocalNow();
    wchar_t buffer[128];
    std::swprintf(buffer, 128, L"%4d-%02d-%02d %02d:%02d:%02d %ls", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, kWeekdays[t.tm_wday % 7]);
    return buffer;
}
