/*
 * Lets a downloaded launcher take the place of the one that started it, across several processes.
 * The running launcher starts the new file with a switch, its own process id and its path. The new
 * process parses these, waits for the sender to end, copies itself into place and starts that copy
 * with the resume switch. The resumed launcher skips its update check, so the exchange does not
 * start over. Cleanup shares the parsing and the waiting, but deletes a file and lets the run
 * continue.
 */
#include "update/SelfUpdateHandOver.h"

#include "core/files/ModulePath.h"
#include "core/files/ProgramFolder.h"
#include "core/files/ShellUtil.h"
#include "core/settings/TextTable.h"
#include "core/system/ProcessStart.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageBox.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Compares the start of the argument only, so a longer argument with this beginning matches too.
// An empty switch is refused, as it would be the beginning of every argument.
bool SwitchMatches(const std::wstring& argument, const std::wstring& switchText) {
    if (argument.size() < switchText.size() || switchText.empty())
        return false;
    for (size_t i = 0; i < switchText.size(); ++i) {
        if (std::towlower(argument[i]) != std::towlower(switchText[i]))
            return false;
    }
    return true;
}

// Reads the leading digits: "123abc" gives 123, "abc" gives 0. The limit is tested after each
// digit, so the 64-bit value cannot overflow; a number beyond 32 bits gives 0, which
// WaitForProcessEnd takes as an unknown process.
unsigned ParseProcessId(const std::wstring& text) {
    unsigned long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + static_cast<unsigned>(c - L'0');
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    return static_cast<unsigned>(value);
}

// The slash is not part of the result, so the caller adds its own.
std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A program file that some process still holds open for writing cannot be started (ETXTBSY). Such a holder
// (another program that inherited the descriptor while the file was written) usually closes it soon, so the
// start is tried again for up to two seconds.
bool StartLauncher(const std::wstring& executable, const std::vector<std::wstring>& args) {
    constexpr int kBusyRetries = 40;
    for (int attempt = 0;; ++attempt) {
        if (RunProcessAndWait(executable, args, false, 0))
            return true;
        // errno must still be that of the failed start, so no other call may come in between. The
        // last attempt is number 40, which makes 41 starts with 40 pauses of 50 ms, or two
        // seconds.
        if (errno != ETXTBSY || attempt == kBusyRetries)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

std::wstring ReplaceSwitchText() {
    return UnmaskWide(kMaskedReplaceSwitch);
}
std::wstring CleanupSwitchText() {
    return UnmaskWide(kMaskedCleanupSwitch);
}
std::wstring ResumeSwitchText() {
    return UnmaskWide(kMaskedResumeSwitch);
}

HandOverCommand ParseHandOverCommand(const std::vector<std::wstring>& args) {
    HandOverCommand command;
    if (args.empty())
        return command;
    const std::wstring& first = args[0];
    // Resume carries no process id or path, so it is settled before the argument count is checked.
    if (SwitchMatches(first, ResumeSwitchText())) {
        command.mode = HandOverMode::Resume;
        return command;
    }
    const bool replace = SwitchMatches(first, ReplaceSwitchText());
    const bool cleanup = !replace && SwitchMatches(first, CleanupSwitchText());
    if (!replace && !cleanup)
        return command;
    // The mode is still None here, so an incomplete command leads to a normal start.
    if (args.size() < 3 || args[1].empty() || args[2].empty()) {
        LogLine(L"交接命令缺少进程号或路径");
        return command;
    }
    command.mode = replace ? HandOverMode::Replace : HandOverMode::Cleanup;
    command.processId = ParseProcessId(args[1]);
    command.path = args[2];
    return command;
}

void WaitForProcessEnd(unsigned processId) {
    if (processId != 0) {
        // A pidfd can watch a process that is not a child of this one, which waitpid cannot; here
        // the awaited launcher is the one that started this program.
        const long fd = syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0);
        if (fd >= 0) {
            pollfd watch{static_cast<int>(fd), POLLIN, 0};
            // The wait has no time limit. A signal can interrupt poll with EINTR, and the wait is
            // then taken up again.
            while (poll(&watch, 1, -1) < 0 && errno == EINTR) {
            }
            close(static_cast<int>(fd));
            return;
        }
        if (errno == ESRCH)
            return; // the process has ended already
    }
    // Reached for id 0 and when the process cannot be watched, for example on a kernel without
    // pidfd_open. The pause gives the process time to end but does not prove that it has.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

int RunNewLauncherFromTemp(const std::wstring& launcherPath, const std::wstring& switchText,
                           const std::wstring& executable, const std::wstring&) {
    LogLine(L"执行临时目录下的新版登录器,进行自身更新替换!");
    // The new process waits for this id, so the caller has to end soon after a successful start or
    // the hand-over stands still.
    const std::vector<std::wstring> args{switchText, std::to_wstring(getpid()), launcherPath};
    LogLine(L"执行: " + executable + L" " + args[0] + L" " + args[1] + L" " + args[2]);
    if (StartLauncher(executable, args))
        return 1;
    LogLine(L"新版登录器无法启动: " + executable);
    return 0;
}

int StartNewLauncherReplace(const std::wstring& launcherPath, const std::wstring& newExecutable,
                            const std::wstring& launcherFileName) {
    return RunNewLauncherFromTemp(launcherPath, ReplaceSwitchText(), newExecutable, launcherFileName);
}

int StartNewLauncherCleanup(const std::wstring& launcherPath, const std::wstring& executable,
                            const std::wstring& launcherFileName) {
    return RunNewLauncherFromTemp(launcherPath, CleanupSwitchText(), executable, launcherFileName);
}

bool ReplaceOldLauncher(unsigned processId, const std::wstring& oldPath, const std::wstring& launcherFileName,
                        const std::wstring& startSwitch) {
    LogLine(L"替换命令: " + std::to_wstring(processId) + L" " + oldPath);
    LogLine(L"尝试等待老版本程序退出!");
    // Comes before any file is touched: Linux refuses to open a program file for writing while it
    // is being executed.
    WaitForProcessEnd(processId);
    LogLine(L"老版本登录器程序已退出!");

    const std::wstring newPath = GetModulePath();
    // The launcher may change its name here: "/game/Old.exe" with the file name "New.exe" gives
    // "/game/New.exe".
    const std::wstring target = launcherFileName.empty() ? oldPath : FolderOf(oldPath) + L"/" + launcherFileName;
    const std::wstring parked = oldPath + L".TMP";
    LogLine(L"登录器新版替换老版文件");
    LogLine(L"新版: " + newPath);
    LogLine(L"老版: " + oldPath);
    LogLine(L"目的: " + target);

    std::error_code error;
    // A failed rename does not stop the replacement; the copy is still tried, and parkedOld
    // records whether there is a file to put back.
    const bool parkedOld = RenameFile(oldPath, parked, error);
    if (!parkedOld)
        LogLine(L"老版登录器改名失败: " + Utf8ToWide(error.message()));
    if (CopyFileOver(newPath, target, error)) {
        // The parked file is the way back, so it is deleted only once the copy has succeeded.
        DeleteFileIfExists(parked);
        LogLine(L"登录器从临时目录复制到客户端目录下成功!");
        LogLine(L"执行新版登录器!");
        StartLauncher(target, std::vector<std::wstring>{startSwitch});
        return true;
    }
    const std::wstring text =
        L"登录器从临时目录复制到客户端目录下失败!\r\n" + FormatSystemError(static_cast<uint32_t>(error.value()), L"", L"\r\n");
    LogLine(text);
    // The old launcher goes back under its own name and runs on, so the player is never left without one.
    std::error_code restoreError;
    // The rename is tried only if the old file was moved away and its name is still free, so the
    // log line means that a needed restore failed.
    if (parkedOld && !FileExists(oldPath) && !RenameFile(parked, oldPath, restoreError))
        LogLine(L"老版登录器恢复失败: " + Utf8ToWide(restoreError.message()));
    MessageBox(nullptr, text, GetLangText(3), MB_OK);
    if (FileExists(oldPath)) {
        LogLine(L"继续使用老版登录器: " + oldPath);
        // The start switch matters here too: RunHandOverCommand passes the resume switch, so the
        // old launcher does not go straight into the same update again.
        RunProcessAndWait(oldPath, std::vector<std::wstring>{startSwitch}, false, 0);
    }
    return false;
}

bool DeleteTempLauncher(unsigned processId, const std::wstring& path) {
    LogLine(L"移动命令: " + std::to_wstring(processId) + L" " + path);
    LogLine(L"尝试等待老版本程序退出!");
    WaitForProcessEnd(processId);
    LogLine(L"临时位置的登录器程序已退出!");
    LogLine(L"删除临时位置的登录器文件");
    LogLine(L"临时: " + path);
    if (DeleteFileIfExists(path)) {
        LogLine(L"登录器从临时位置删除成功!");
        return true;
    }
    LogLine(L"登录器从临时位置删除失败!");
    return false;
}

HandOverOutcome RunHandOverCommand(const HandOverCommand& command, const std::wstring& launcherFileName) {
    HandOverOutcome outcome;
    switch (command.mode) {
    case HandOverMode::Replace:
        // The result is not needed, because this copy ends after success and failure alike.
        ReplaceOldLauncher(command.processId, command.path, launcherFileName, ResumeSwitchText());
        outcome.exitProgram = true;
        break;
    case HandOverMode::Cleanup:
        // exitProgram stays false, so the caller carries on with its normal run whether or not the
        // file could be deleted.
        DeleteTempLauncher(command.processId, command.path);
        break;
    case HandOverMode::Resume: {
        LauncherAppState& app = GetLauncherAppState();
        // Without this flag the resumed launcher would look for a newer version of itself again.
        app.skipSelfUpdate = 1;
        outcome.resumed = true;
        const std::string name = WideToUtf8(UnmaskWide(kMaskedLoginCommandSwitch));
        // getenv gives null for a variable that is not set; the login command then stays empty.
        if (const char* value = std::getenv(name.c_str()); value != nullptr)
            outcome.loginCommand = Gb18030ToWide(value);
        LogLine(L"更新后登录命令:" + MaskLoginCommand(outcome.loginCommand));
        // The copy that handed over is no longer needed; the resumed launcher runs from the client folder.
        const std::wstring copy = GetProgramFolder() + L"/DownloadTemp/" + launcherFileName;
        // An empty file name would make the path the DownloadTemp folder itself, and the last test
        // keeps the launcher from deleting the file it is running from.
        if (app.keepDownloadTemp.load() == 0 && !launcherFileName.empty() && copy != RunningLauncherPath())
            DeleteFileIfExists(copy);
        break;
    }
    case HandOverMode::None:
        break;
    }
    return outcome;
}
