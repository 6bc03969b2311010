/*
 * Builds the game client's arguments from separate values and, where one text is needed, quotes
 * and joins them. BuildGameArguments assembles and checks the whole list before it hands anything
 * out. JoinWindowsCommandLine passes each argument through QuoteWindowsArgument, which keeps its
 * boundaries intact.
 */
#include "update/GameCommandLine.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"

namespace {

// Tab and line breaks lie below 0x20 and are therefore refused too; 0x7F is the delete character.
bool HasControlCharacter(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

bool BuildGameArguments(const GameCommandLineValues& values, std::vector<std::wstring>& args) {
    std::vector<std::wstring> built;
    if (!values.loginCommand.empty()) {
        built.push_back(values.loginCommand);
        built.push_back(L"server_name=" + Gb18030ToWide(values.clientname));
    }
    if (!values.oemid.empty())
        built.push_back(L"plat=" + Gb18030ToWide(values.oemid));
    if (!values.usewndregister.empty() && values.usewndregister != "0")
        built.push_back(L"Korvel=" + values.launcherPath);
    if (!values.tid.empty())
        built.push_back(L"tid=" + Gb18030ToWide(values.tid));
    built.push_back(L"subpackageid=" +
                    (values.subPackageId.empty() ? std::wstring(L"0") : Gb18030ToWide(values.subPackageId)));
    built.push_back(values.testFlag == "1" ? L"testserver=true" : L"testserver=false");

    for (size_t i = 0; i < built.size(); ++i) {
        if (!HasControlCharacter(built[i]))
            continue;
        // A login command is pushed first, so index 0 is the login command only when one was
        // given.
        const bool isLogin = !values.loginCommand.empty() && i == 0;
        // The login command is a secret: only that it was refused is logged, never its text.
        LogLine(isLogin ? std::wstring(L"游戏命令行被拒绝: 登录命令含有控制字符")
                        : L"游戏命令行被拒绝: 参数含有控制字符: " + built[i].substr(0, built[i].find(L'=') + 1));
        return false;
    }
    args = std::move(built);
    return true;
}

std::wstring QuoteWindowsArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote are doubled, and one more escapes the quote itself.
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted += L'"';
        } else {
            quoted.append(backslashes, L'\\');
            quoted += c;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so that it still closes.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring JoinWindowsCommandLine(const std::vector<std::wstring>& args) {
    std::wstring text;
    for (const std::wstring& argument : args) {
        // An empty argument is written as two quotes, so the text is empty only before the first
        // argument.
        if (!text.empty())
            text += L' ';
        text += QuoteWindowsArgument(argument);
    }
    return text;
}
