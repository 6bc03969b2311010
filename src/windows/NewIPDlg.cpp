/*
 * Builds the address dialog's template in code, runs the dialog modally and keeps the typed text
 * in the shared launcher state. RunServerAddress registers the template first, since the dialog is
 * created from it, and reads the address back from that state after IDOK. The button and Enter
 * both end in OnBtnOk.
 */
#include "windows/NewIPDlg.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/gui/controls/Button.h"
#include "update/LauncherAppState.h"
#include "windows/DialogUnits.h"

#include <utility>

void RegisterNewIPDlgTemplate() {
    if (FindDialogTemplate(CNewIPDlg::kTemplateId))
        return;
    DialogTemplate address;
    address.caption = L"指定游戏服务器IP与端口";
    address.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    address.size = DialogUnitsSize(207, 102);
    address.fontFace = L"MS Shell Dlg";
    // A negative height asks for the size of the characters themselves rather than of the line
    // cell.
    address.fontHeight = -11;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    address.items = {
        {L"Button", CNewIPDlg::kBtnOk, DialogUnitsRect(76, 70, 50, 14), kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, L"确定"},
        {L"Edit", CNewIPDlg::kEditServerAddr, DialogUnitsRect(58, 41, 121, 14), kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
        {L"Static", 0, DialogUnitsRect(17, 43, 34, 8), kChild, L"IP与端口:"},
        // Wider than the 70 units of its original font: the example wraps out of sight in ours.
        {L"Static", 0, DialogUnitsRect(68, 22, 90, 8), kChild, L"例:192.168.1.1:8000"},
    };
    RegisterDialogTemplate(CNewIPDlg::kTemplateId, std::move(address));
}

CNewIPDlg::CNewIPDlg(CWnd* parent) : CDialog(kTemplateId, parent) {
    m_Colours.AnswerIn(m_map);
    m_map.OnCommand(kBtnOk, BN_CLICKED, [this] { OnBtnOk(); });
}

CNewIPDlg::~CNewIPDlg() {
    // The window is destroyed while the edit member and the colours still exist.
    DestroyWindow();
}

void CNewIPDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kEditServerAddr, m_EditServerAddr);
}

void CNewIPDlg::OnBtnOk() {
    // Stored as typed: the game start removes the spaces and checks the port when it uses the text.
    const std::string address = WideToGb18030(m_EditServerAddr.GetWindowText());
    // Stored before EndDialog, because RunServerAddress reads the value as soon as DoModal
    // returns. The text is GB18030 here, so the log line converts it back.
    GetLauncherAppState().serverAddress.Set(address);
    LogLine(address.empty() ? L"指定游戏服务器地址: 已清除" : L"指定游戏服务器地址: " + Gb18030ToWide(address));
    EndDialog(IDOK);
}

int RunServerAddress(CWnd* parent, std::string& address) {
    RegisterNewIPDlgTemplate();
    CNewIPDlg dialog(parent);
    const int result = static_cast<int>(dialog.DoModal());
    if (result == IDOK)
        address = GetLauncherAppState().serverAddress.Get();
    return result;
}
