#include "windows/WebLogin.h"

#include "core/serverlist/LauncherConfig.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageBox.h"
#include "ui/WebViewSettings.h"
#include "update/LauncherAppState.h"
#include "windows/WindowSeams.h"

namespace {

// Blanks of any kind, quotes, control characters and '=' would change what the game reads from its command line.
bool IsRefusedCharacter(wchar_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0))
        return true;
    switch (c) {
    case L'"':
    case L'\'':
    case L'=':
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200B;
    }
}

// The value as wide text, or nothing when it is not UTF-8 or holds a refused character.
std::optional<std::wstring> LoginValue(const std::string& utf8) {
    std::wstring wide = Utf8ToWide(utf8);
    if (WideToUtf8(wide) != utf8)
        return std::nullopt;
    for (wchar_t c : wide)
        if (IsRefusedCharacter(c))
            return std::nullopt;
    return wide;
}

} // namespace

std::optional<std::wstring> MakeWebLoginCommand(const std::string& user, const std::string& token) {
    const std::optional<std::wstring> userText = LoginValue(user);
    const std::optional<std::wstring> tokenText = LoginValue(token);
    if (!userText || !tokenText)
        return std::nullopt;
    return L"AutoLogin user=" + *userText + L" tock=" + *tokenText;
}

bool AcceptWebLogin(const std::string& user, const std::string& token) {
    std::optional<std::wstring> command = MakeWebLoginCommand(user, token);
    if (!command) {
        // Neither value is written out: the token is a secret, and the user name tells nothing without it.
        LogLine(L"网页登录被拒绝: 用户名或令牌含有空格、引号、控制字符或等号");
        return false;
    }
    GetLauncherAppState().loginCommand = std::move(*command);
    LogLine(L"网页登录: 已取得登录命令");
    return true;
}

bool RunWebLoginBeforeStart(CWnd* parent, const std::string& loginUrl) {
    if (loginUrl.empty() || GetLauncherAppState().loginCommand.find(L"AutoLogin") != std::wstring::npos)
        return true;
    return GetWindowSeams().runPopWeb(parent, loginUrl, false) == IDOK;
}

void AllowOperatorPageHosts(const LauncherConfig& config) {
    WebHostAllowList& hosts = TheWebViewSettings().bridgeHosts;
    hosts.Clear();
    for (const std::string* urls : {&config.lognurl, &config.wndpaymoney, &config.wndcontactus, &config.wndregister,
                                    &config.wndchangepasswd, &config.wndfindpasswd})
        hosts.AddList(*urls);
}
