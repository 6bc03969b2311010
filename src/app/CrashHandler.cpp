/*
 * Writes a crash dump when the process receives one of the signals in kSignals, then lets it die
 * by that same signal. InstallCrashHandler does the work that may allocate or lock, such as paths,
 * dump id, time-zone offset and signal stack, and keeps the results in g_state before it registers
 * OnCrashSignal. On a crash the handler writes the dump under its id name through SafeWriter, and
 * OnMinidumpWritten then moves a whole dump to its time-stamped name. Destroying the returned
 * CrashHandler puts the earlier signal actions back and allows a new install.
 */
#include "app/CrashHandler.h"

#include "core/files/ModulePath.h"
#include "core/text/TextConv.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <random>
#include <sys/ucontext.h>
#include <unistd.h>

namespace {

// The order matters to HandlerState::previous, which holds the earlier action of each signal at
// the same index.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr size_t kPathBytes = 4096;
// Counts characters without the closing NUL, so name buffers are declared one byte larger.
constexpr size_t kNameLimit = 259;
constexpr int kMaxFrames = 64;

// Everything the handler reads, prepared at install so that the handler itself allocates nothing.
struct HandlerState {
    char folder[kPathBytes] = {};
    char program[kPathBytes] = {};
    // The dump is written here first, under the id made at install, so a partly written dump never
    // carries a time-stamped name.
    char tempPath[kPathBytes] = {};
    // Kept as a plain number so that the handler can work out local time without calling
    // localtime_r, which takes a lock.
    long utcOffsetSeconds = 0;
    struct sigaction previous[kSignalCount] = {};
    void* altStack = nullptr;
    size_t altStackSize = 0;
};

HandlerState g_state;
// Claims g_state for one CrashHandler at a time; it is given back by a failed install or by the
// destructor.
std::atomic<bool> g_installed{false};
// Set by the first crashing thread and not cleared again, because that thread ends the process.
std::atomic<bool> g_handling{false};

// A small output buffer over a file descriptor; only write(2) underneath.
class SafeWriter {
public:
    explicit SafeWriter(int fd) : fd_(fd) {}
    ~SafeWriter() { Flush(); }
    void Text(const char* text) {
        for (; *text != '\0'; ++text)
            Char(*text);
    }
    void Char(char c) {
        if (used_ == sizeof(buffer_))
            Flush();
        buffer_[used_++] = c;
    }
    // Digits are produced from the lowest up and then sent in reverse. Negating in unsigned
    // arithmetic keeps the smallest long long valid, whose positive value does not fit the signed
    // type. The do loop runs at least once, so 0 prints as "0".
    void Decimal(long long value) {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            Char('-');
        while (count > 0)
            Char(digits[--count]);
    }
    // Prints without leading zeros: 0 gives "0x0" and 255 gives "0xff". Sixteen digits are enough
    // for any 64-bit value.
    void Hex(uint64_t value) {
        Text("0x");
        char digits[16];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (count > 0)
            Char(digits[--count]);
    }
    // Loops because write may take only part of the data. A result of zero or less sets failed_,
    // which stays set, and the rest of the buffer is dropped.
    void Flush() {
        size_t done = 0;
        while (done < used_) {
            const ssize_t written = write(fd_, buffer_ + done, used_ - done);
            if (written <= 0) {
                failed_ = true;
                break;
            }
            done += static_cast<size_t>(written);
        }
        // Reset after a failure too; otherwise Char would find the buffer still full and write
        // past its end.
        used_ = 0;
    }

    bool failed() const { return failed_; }

private:
    int fd_;
    bool failed_ = false;
    char buffer_[1024];
    size_t used_ = 0;
};

// Returns only string literals, so it can be called inside the handler.
const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "?";
    }
}

// Prints the registers as they were at the fault, taken from the context the kernel passed, not
// those of the handler. On other processors the section stays empty.
void WriteRegisters(SafeWriter& out, const void* context) {
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } kRegisters[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                      {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
                      {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                      {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
    const auto* ucontext = static_cast<const ucontext_t*>(context);
    for (const auto& reg : kRegisters) {
        out.Text(reg.name);
        out.Char(' ');
        out.Hex(static_cast<uint64_t>(ucontext->uc_mcontext.gregs[reg.index]));
        out.Char('\n');
    }
#elif defined(__aarch64__)
    const auto* ucontext = static_cast<const ucontext_t*>(context);
    out.Text("pc ");
    out.Hex(ucontext->uc_mcontext.pc);
    out.Text("\nsp ");
    out.Hex(ucontext->uc_mcontext.sp);
    out.Char('\n');
    for (int i = 0; i < 31; ++i) {
        out.Char('x');
        out.Decimal(i);
        out.Char(' ');
        out.Hex(ucontext->uc_mcontext.regs[i]);
        out.Char('\n');
    }
#else
    (void)out;
    (void)context;
#endif
}

// Uses only open, read and close, which are allowed in a signal handler. A file that does not open
// adds nothing and does not count as a failed dump.
void CopyFileInto(SafeWriter& out, const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[1024];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
            out.Char(buffer[i]);
    }
    close(fd);
}

// True when every byte reached the file.
bool WriteDump(int fd, int signal, const siginfo_t* info, const void* context) {
    SafeWriter out(fd);
    out.Text("VUDAZEZORE-CRASH-DUMP 1\nsignal: ");
    out.Decimal(signal);
    out.Char(' ');
    out.Text(SignalName(signal));
    out.Text("\ncode: ");
    // A missing siginfo is written as code 0 and address 0x0, so the dump keeps the same lines
    // either way.
    out.Decimal(info != nullptr ? info->si_code : 0);
    out.Text("\nfault-address: ");
    out.Hex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    out.Text("\npid: ");
    out.Decimal(getpid());
    out.Text("\nprogram: ");
    out.Text(g_state.program);
    out.Text("\nregisters:\n");
    if (context != nullptr)
        WriteRegisters(out, context);
    void* frames[kMaxFrames];
    const int frameCount = backtrace(frames, kMaxFrames);
    out.Text("backtrace:\n");
    for (int i = 0; i < frameCount; ++i) {
        out.Hex(reinterpret_cast<uintptr_t>(frames[i]));
        out.Char('\n');
    }
    out.Text("symbols:\n");
    // backtrace_symbols_fd writes straight to the descriptor, so the buffered text must go out
    // first or the symbols would land ahead of it. Unlike backtrace_symbols, it does not allocate.
    out.Flush();
    backtrace_symbols_fd(frames, frameCount, fd);
    out.Text("maps:\n");
    CopyFileInto(out, "/proc/self/maps");
    out.Text("end\n");
    // The destructor would flush only after the return value is read, so a failure in the last
    // block would go unnoticed without this call.
    out.Flush();
    return !out.failed();
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without the C library's time-zone lock.
void CivilFromDays(long long days, int& year, int& month, int& day) {
    // Shifts day 0 to 0000-03-01. With years starting in March the leap day comes last, so month
    // lengths follow one formula. Example: 0 becomes 719468, era 4, dayOfEra 135080, yearOfEra
    // 369, dayOfYear 306, monthIndex 10, which gives 1970-01-01.
    days += 719468;
    // Division rounds toward zero, so negative days are lowered first to round down: -1 falls in
    // era -1 with dayOfEra 146096.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the March-based year before, hence the added 1.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Appends text to a fixed buffer, cutting at its end; the buffer stays NUL-terminated.
void Append(char* buffer, size_t size, const char* text) {
    size_t used = strlen(buffer);
    // One byte is kept for the NUL: "xyz" added to "abc" in a 5-byte buffer gives "abcx".
    while (*text != '\0' && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = '\0';
}

// Keeps the last two digits and pads with zero: 7 gives "07".
void AppendTwoDigits(char* buffer, size_t size, int value) {
    const char digits[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), '\0'};
    Append(buffer, size, digits);
}

// "<base>_YYYY_MM_DD_HH_MM_SS.dmp" into `name` (at most kNameLimit characters), without allocating: the crash
// handler builds it while the process is crashing.
void BuildDumpName(char (&name)[kNameLimit + 1], const char* programPath, int year, int month, int day, int hour,
                   int minute, int second) {
    // "/opt/app/tool.exe" with 2024, 3, 5, 7, 8, 9 gives "tool_2024_03_05_07_08_09.dmp". The later
    // of the two separator kinds ends the folder part, and only the last dot of the base name cuts
    // the extension.
    name[0] = '\0';
    const char* slash = strrchr(programPath, '/');
    const char* backslash = strrchr(programPath, '\\');
    const char* separator = slash;
    if (backslash != nullptr && (separator == nullptr || backslash > separator))
        separator = backslash;
    const char* base = separator != nullptr ? separator + 1 : programPath;
    const char* dot = strrchr(base, '.');
    const size_t baseLength = dot != nullptr ? static_cast<size_t>(dot - base) : strlen(base);
    size_t used = 0;
    for (; used < baseLength && used < kNameLimit; ++used)
        name[used] = base[used];
    name[used] = '\0';
    Append(name, sizeof(name), "_");
    const char yearDigits[5] = {static_cast<char>('0' + year / 1000 % 10), static_cast<char>('0' + year / 100 % 10),
                                static_cast<char>('0' + year / 10 % 10), static_cast<char>('0' + year % 10), '\0'};
    Append(name, sizeof(name), yearDigits);
    for (int part : {month, day, hour, minute, second}) {
        Append(name, sizeof(name), "_");
        AppendTwoDigits(name, sizeof(name), part);
    }
    Append(name, sizeof(name), ".dmp");
}

// The completion step: gives a written dump its time-stamped name unless that name is taken. False when the dump
// was not written whole (it keeps its id name). The folder, program and id name come from what install prepared.
bool OnMinidumpWritten(bool succeeded) {
    if (!succeeded)
        return false;
    const long long now = static_cast<long long>(time(nullptr)) + g_state.utcOffsetSeconds;
    long long days = now / 86400;
    long long secondsOfDay = now % 86400;
    // The remainder is negative for times before 1970, so a day is borrowed: -1 becomes day -1,
    // second 86399.
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char name[kNameLimit + 1];
    BuildDumpName(name, g_state.program, year, month, day, static_cast<int>(secondsOfDay / 3600),
                  static_cast<int>(secondsOfDay / 60 % 60), static_cast<int>(secondsOfDay % 60));
    char newPath[kPathBytes] = {};
    Append(newPath, sizeof(newPath), g_state.folder);
    Append(newPath, sizeof(newPath), "/");
    Append(newPath, sizeof(newPath), name);
    // link fails when the name exists already, so an earlier dump of the same second is never replaced.
    if (link(g_state.tempPath, newPath) == 0)
        unlink(g_state.tempPath);
    // True even when the name was taken, since the dump is whole and stays under its id name.
    return true;
}

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
    if (g_handling.exchange(true)) {
        // Another thread is writing the dump; it ends the process.
        for (;;)
            pause();
    }
    const int fd = open(g_state.tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // When the file cannot be opened no dump is made, but the process still ends by the signal
    // below.
    if (fd >= 0) {
        const bool written = WriteDump(fd, signal, info, context);
        close(fd);
        OnMinidumpWritten(written);
    }
    // End the process by the same signal, as it would have ended without the handler.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    // The kernel blocks a signal while its handler runs, so without this the raise would stay
    // pending and _exit would set the exit status instead.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    // Reached only if raise did not end the process. The status follows the shell's convention:
    // SIGSEGV, 11 on Linux, gives 139.
    _exit(128 + signal);
}

// Refuses a text that does not fit instead of cutting it, because a cut path would name a
// different file. With its NUL, the longest path accepted is 4095 bytes.
bool CopyInto(char* buffer, size_t size, const std::string& text) {
    if (text.size() + 1 > size)
        return false;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Splits two 64-bit numbers into hex groups of 8-4-4-4-12: 0x1122334455667788 and
// 0x99aabbccddeeff00 give "11223344-5566-7788-99aa-bbccddeeff00". The 36 characters and the NUL
// fit the buffer.
std::string NewDumpId() {
    std::random_device random;
    std::mt19937_64 generator((static_cast<uint64_t>(random()) << 32) ^ random() ^ static_cast<uint64_t>(getpid()));
    const uint64_t high = generator();
    const uint64_t low = generator();
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>(high >> 16 & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

} // namespace

// Gives ordinary callers the handler's own naming; only the returned string allocates.
std::string CrashDumpName(const std::string& programPath, int year, int month, int day, int hour, int minute,
                          int second) {
    char name[kNameLimit + 1];
    BuildDumpName(name, programPath.c_str(), year, month, day, hour, minute, second);
    return name;
}

// Returns null when a handler is already installed or a path is too long. A failure here leaves
// the signal actions untouched and frees the claim for another try.
std::unique_ptr<CrashHandler> InstallCrashHandler(const std::wstring& dumpFolder) {
    if (g_installed.exchange(true))
        return nullptr;
    const std::string folder = WideToUtf8(dumpFolder);
    const std::string program = WideToUtf8(GetModuleFileNameStr());
    if (!CopyInto(g_state.folder, sizeof(g_state.folder), folder) ||
        !CopyInto(g_state.program, sizeof(g_state.program), program) ||
        !CopyInto(g_state.tempPath, sizeof(g_state.tempPath), folder + "/" + NewDumpId() + ".dmp")) {
        g_installed = false;
        return nullptr;
    }
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    g_state.utcOffsetSeconds = local.tm_gmtoff;
    // The first backtrace loads the unwinder; do it now, not while crashing.
    void* frames[2];
    backtrace(frames, 2);

    g_state.altStackSize = static_cast<size_t>(SIGSTKSZ) + 64 * 1024;
    // A stack overflow leaves no room to run the handler on the normal stack, so it gets its own.
    // If this allocation fails, the handler is still installed and runs on the normal stack.
    // sigaltstack applies to the calling thread only.
    g_state.altStack = ::operator new(g_state.altStackSize, std::nothrow);
    if (g_state.altStack != nullptr) {
        stack_t stack = {};
        stack.ss_sp = g_state.altStack;
        stack.ss_size = g_state.altStackSize;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action = {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Comes last because a signal may arrive right after the first registration, and the handler
    // then reads g_state.
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &g_state.previous[i]);
    return std::unique_ptr<CrashHandler>(new CrashHandler());
}

// The earlier actions return first, so no new crash enters OnCrashSignal while its stack is taken
// away. The stack is switched off before it is freed, on the thread that runs this destructor, so
// that should be the installing thread.
CrashHandler::~CrashHandler() {
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_state.previous[i], nullptr);
    if (g_state.altStack != nullptr) {
        stack_t disable = {};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        ::operator delete(g_state.altStack);
        g_state.altStack = nullptr;
    }
    // Released last, so that a new install cannot fill g_state while this one is still being taken
    // down.
    g_installed = false;
}
