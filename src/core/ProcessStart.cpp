/*
 * Turns command line text into an argument list and starts programs with such a list. The text
 * form of RunProcessAndWait splits its text and hands over to the list form, which converts path
 * and arguments to UTF-8, fills a spawn request and optionally waits. Its result tells whether the
 * process was started, not how it ended.
 */
#include "core/ProcessStart.h"

#include "core/Logger.h"
#include "core/TextConv.h"
#include "platform/os/Spawn.h"

#include <cstring>
#include <fmt/format.h>
#include <fmt/xchar.h>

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
        // Blanks end an argument only outside quotes; a quote that is never closed runs to the end
        // of the text.
        while (i < n && (quoted || (text[i] != L' ' && text[i] != L'\t'))) {
            if (text[i] == L'\\') {
                size_t slashes = 0;
                while (i < n && text[i] == L'\\') {
                    ++slashes;
                    ++i;
                }
                // Backslashes are special only in front of a quote, where each pair gives one.
                // Three and a quote give one backslash and a literal quote; two and a quote give
                // one backslash, and the quote is left for the next pass to open or close quoting.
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
                // Inside quotes a doubled quote is one literal quote and quoting goes on, so
                // "a""b" gives a"b.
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
        // Reached for an empty pair of quotes too, which therefore counts as an empty argument.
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
    const size_t slash = exePath.find_last_of(L'/');
    // The program starts in its own folder. For a file directly under the root the part before the
    // slash is empty, so "/" is set explicitly; a path without a slash sets no folder.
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
        return false;
    }
    // Zero means not waiting at all. The outcome of the wait is not looked at, so a process still
    // running after the limit also gives true.
    if (waitMs != 0)
        child->WaitForExit(waitMs);
    return true;
}
