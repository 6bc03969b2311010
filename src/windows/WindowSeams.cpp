#include "windows/WindowSeams.h"

#include "core/text/Logger.h"
#include "platform/msg/MessageBox.h"
#include "ui/WebEngine.h"
#include "windows/ErrorCheckDlg.h"
#include "windows/NewIPDlg.h"
#include "windows/PopWebDlg.h"
#include "windows/RegisterBgWnd.h"
#include "windows/RepairDlg.h"
#include "windows/VerifyDlg.h"
#include "windows/VersionBox.h"

#include <cstdlib>

namespace {

WindowSeams DefaultSeams() {
    WindowSeams seams;
    seams.runRepairChoice = RunRepairChoice;
    seams.runServerAddress = RunServerAddress;
    seams.runPasswordDialog = RunPasswordDialog;
    seams.runPopWeb = RunPopWeb;
    seams.runRegistration = RunRegistrationWindow;
    seams.runCheckReport = RunCheckReport;
    seams.showVersionBox = ShowVersionBox;
    seams.endProcess = [](int code) {
        // The process ends without its clean-up: the log lines still queued for the file are written first, and
        // the web engine's processes end now (one busy in a page's script would run on for seconds).
        FlushLog();
        TheWebEngine().Shutdown();
        std::_Exit(code);
    };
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
