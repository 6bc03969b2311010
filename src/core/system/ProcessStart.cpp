/*
 * Starts child programs from argument vectors. A plain start splits its command text, derives the
 * working folder from the program path and hands a request to the platform's spawner. An elevated
 * start first checks for two files beside the executable, then goes through the installed starter
 * or pkexec, and turns the result into a notice and a bool. The starter and the notice handler are
 * process-wide hooks that share one mutex.
 */
#include "core/system/ProcessStart.h"

#include "core/files/FileUtil.h"
#include "core/settings/TextTable.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextConv.h"
#include "platform/os/FoldCase.h"
#include "platform/os/Spawn.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <mutex>

namespace {

// Held only while a hook is copied or exchanged. The copy is called after the lock is released, so
// a hook may install another one without a deadlock.
std::mutex g_hooksLock;
ElevationStarter g_starter;
StartNotice g_notice;

// The program path becomes the first argument of pkexec and the split parameters follow it.
// Started means only that the pkexec process was created; its exit code is not read here.
ElevationResult StartWithPkexec(const std::wstring& exePath, const std::wstring& params) {
    if (!PathExists(exePath))
        return ElevationResult::FileNotFound;
    const std::string pkexec = platform::FindInPath("pkexec");
    if (pkexec.empty()) {
        LogLine(L"没有可用的提升权限工具(pkexec)");
        return ElevationResult::Failed;
    }
    platform::SpawnRequest request;
    request.program = pkexec;
    request.arguments.push_back(WideToUtf8(exePath));
    for (const std::wstring& argument : SplitCommandLine(params))
        request.arguments.push_back(WideToUtf8(argument));
    int error = 0;
    // ENOENT gives the same result as the missing file above and so leads to notice 69; other
    // errors end in Failed, for which RunElevated shows nothing.
    if (!platform::SpawnProcess(request, &error))
        return error == ENOENT ? ElevationResult::FileNotFound : ElevationResult::Failed;
    return ElevationResult::Started;
}

void ShowNotice(int textIndex) {
    StartNotice notice;
    {
        std::lock_guard lock(g_hooksLock);
        notice = g_notice;
    }
    const std::wstring text = GetLangText(textIndex);
    if (notice)
        notice(text);
    else
        LogLine(text);
}

} // namespace

// The outer loop skips separators, the inner one collects one argument up to an unquoted blank or
// the end of the text. An argument is stored even when it stayed empty, so `a "b c" ""` gives a, b
// c and an empty third one. A quote left open runs to the end.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text) {
    std::vector<std::wstring> out;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && (text[i] == L' ' || text[i] == L'\t'))
            ++i;
        if (i >= n)
            break;
        std::wstring argument;
        bool quoted = false;
        while (i < n && (quoted || (text[i] != L' ' && text[i] != L'\t'))) {
            if (text[i] == L'\\') {
                size_t slashes = 0;
                while (i < n && text[i] == L'\\') {
                    ++slashes;
                    ++i;
                }
                // Backslashes are halved only before a quote. Three of them and a quote give one
                // backslash and a literal quote, which is consumed here; two give one backslash
                // and leave the quote for the next pass, where it switches the grouping.
                if (i < n && text[i] == L'"') {
                    argument.append(slashes / 2, L'\\');
                    if (slashes % 2 == 1) {
                        argument += L'"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, L'\\');
                }
                continue;
            }
            if (text[i] == L'"') {
                // Looked for only inside quotes, so that `""` on its own still opens and closes an
                // empty argument. `"a""b c"` becomes the single argument a"b c.
                if (quoted && i + 1 < n && text[i + 1] == L'"') {
                    argument += L'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += text[i++];
        }
        out.push_back(std::move(argument));
    }
    return out;
}

bool RunProcessAndWait(const std::wstring& exePath, const std::wstring& args, bool inheritHandles, unsigned waitMs,
                       int show) {
    return RunProcessAndWait(exePath, SplitCommandLine(args), inheritHandles, waitMs, show);
}

bool RunProcessAndWait(const std::wstring& exePath, const std::vector<std::wstring>& args, bool inheritHandles,
                       unsigned waitMs, int /*show*/) {
    if (exePath.empty())
        return false;
    platform::SpawnRequest request;
    request.program = WideToUtf8(exePath);
    // "/opt/game/run" gives "/opt/game", and "/run" gives "/" because the part before its slash is
    // empty. A name without a slash leaves the request's working directory unset.
    const size_t slash = exePath.find_last_of(L'/');
    if (slash != std::wstring::npos)
        request.workingDirectory = WideToUtf8(slash == 0 ? std::wstring(L"/") : exePath.substr(0, slash));
    for (const std::wstring& argument : args)
        request.arguments.push_back(WideToUtf8(argument));
    request.inheritDescriptors = inheritHandles;

    int error = 0;
    std::shared_ptr<platform::ChildProcess> child = platform::SpawnProcess(request, &error);
    if (!child) {
        // Only the program path is named: the arguments may hold a login command.
        LogLine(fmt::format(L"启动进程失败: {} ({})", exePath, Utf8ToWide(std::strerror(error))));
        // Set after the logging, because library calls made there can overwrite errno.
        errno = error; // callers read the reason right after the call, as they would the last error code
        return false;
    }
    // The outcome of the wait is not looked at: a child that is still running when the time is up
    // also gives true.
    if (waitMs != 0)
        child->WaitForExit(waitMs);
    return true;
}

std::wstring MaskForLog(const std::wstring& text) {
    return fmt::format(L"<已隐藏 {} 字符>", text.size());
}

std::wstring MaskLoginCommand(const std::wstring& text) {
    const std::wstring loginSwitch = platform::FoldCase(UnmaskWide(kMaskedLoginCommandSwitch));
    // An empty switch would be found at position 0 and mask the whole text.
    if (loginSwitch.empty())
        return text;
    // The position found in the folded copy is used to cut the original, so folding has to keep
    // the number of characters. The first occurrence counts, and later arguments are hidden with
    // the rest.
    const size_t at = platform::FoldCase(text).find(loginSwitch);
    if (at == std::wstring::npos)
        return text;
    const size_t rest = at + loginSwitch.size();
    return text.substr(0, rest) + MaskForLog(text.substr(rest));
}

// Taking out the old function and storing the new one happen under one lock, so concurrent callers
// each get back exactly the one they replaced and can restore it.
ElevationStarter SetElevationStarter(ElevationStarter starter) {
    std::lock_guard lock(g_hooksLock);
    ElevationStarter previous = std::move(g_starter);
    g_starter = std::move(starter);
    return previous;
}

StartNotice SetStartNotice(StartNotice notice) {
    std::lock_guard lock(g_hooksLock);
    StartNotice previous = std::move(g_notice);
    g_notice = std::move(notice);
    return previous;
}

bool RunElevated(const std::wstring& exePath, const std::wstring& params) {
    LogLine(L"提升权限路径:" + exePath);
    // The parameters are the game's command line, which starts with the login command.
    LogLine(L"Param:" + MaskForLog(params));

    // The slash stays in the folder so that file names can be appended directly. Without a slash
    // the folder is empty and both files are looked for in the current directory.
    const size_t slash = exePath.find_last_of(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : exePath.substr(0, slash + 1);
    if (!PathExists(folder + L"RERE.ini") || !PathExists(folder + L"GameGuard.des")) {
        ShowNotice(67);
        return false;
    }

    ElevationStarter starter;
    {
        std::lock_guard lock(g_hooksLock);
        starter = g_starter;
    }
    // An installed starter replaces the whole pkexec step, including its check that exePath
    // exists.
    switch (starter ? starter(exePath, params) : StartWithPkexec(exePath, params)) {
    case ElevationResult::Started:
        return true;
    case ElevationResult::Cancelled:
        LogLine(L"提升权限被用户拒绝\n");
        ShowNotice(68);
        return false;
    case ElevationResult::FileNotFound:
        LogLine(L"所要执行的文件没有找到\n");
        ShowNotice(69);
        return false;
    case ElevationResult::Failed:
        break;
    }
    return false;
}
