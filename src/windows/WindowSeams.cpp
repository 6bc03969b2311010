#include "windows/WindowSeams.h"

#include "core/text/Logger.h"
#include "platform/msg/MessageBox.h"
#include "windows/NewIPDlg.h"
#include "windows/PopWebDlg.h"
#include "windows/RepairDlg.h"

#include <cstdlib>

namespace {

WindowSeams DefaultSeams() {
    WindowSeams seams;
    seams.runRepairChoice = RunRepairChoice;
    seams.runServerAddress = RunServerAddress;
    seams.runPasswordDialog = [](CWnd* parent) {
        ShowNotBuiltYet(parent, L"登录器密码");
        return false;
    };
    seams.runPopWeb = RunPopWeb;
    seams.showRecentPopup = [](CWnd* parent, bool favourites) {
        ShowNotBuiltYet(parent, favourites ? L"收藏夹" : L"最近玩过");
    };
    seams.runRegistration = [](CWnd* parent) { ShowNotBuiltYet(parent, L"注册账户"); };
    seams.runCheckReport = [](CWnd* parent) {
        ShowNotBuiltYet(parent, L"游戏检测");
        return IDCANCEL;
    };
    seams.showVersionBox = [](CWnd* parent) { ShowNotBuiltYet(parent, L"版本信息"); };
    seams.endProcess = [](int code) { std::_Exit(code); };
    return seams;
}

} // namespace

WindowSeams& GetWindowSeams() {
    static WindowSeams seams = DefaultSeams();
    return seams;
}

void ResetWindowSeams() {
    GetWindowSeams() = DefaultSeams();
}

void ShowNotBuiltYet(CWnd* parent, const std::wstring& windowName) {
    const std::wstring text = L"“" + windowName + L"”窗口尚未实现 (this window is not built yet).";
    LogLine(text);
    MessageBox(parent != nullptr ? parent->GetSafeHwnd() : nullptr, text, L"提示", MB_OK);
}
