/*
 * Runs the launcher's check beside a report window and lets the player copy or save the result.
 * OnInitDialog posts kMsgStartCheck, which starts m_Check; its lines come back as
 * WM_DIAGNOSTICS_LINE messages and OnCheckLine sorts them by code. Progress lines fill the report,
 * a verdict enables the buttons, and Stopped closes the window. Closing during a run starts
 * m_StopThread, and from then on its being joinable is the sign, tested by several methods, that
 * the window is on its way out.
 */
#include "windows/ErrorCheckDlg.h"

#include "core/files/FileUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/gui/window/Shell.h"
#include "platform/msg/Payload.h"
#include "ui/SaveFileDlg.h"
#include "windows/DialogUnits.h"

#include <system_error>

namespace {

std::optional<std::wstring> ChooseWithSaveFileDlg(CWnd*) {
    // No parent: the chooser is a window of its own, as the player's other save boxes are.
    CSaveFileDlg chooser(L"txt", L"游戏检查报告.txt", L"检查报告 (*.txt)|*.txt|所有文件 (*.*)|*.*||");
    if (chooser.DoModal() != IDOK)
        return std::nullopt;
    return chooser.GetPathName();
}

} // namespace

void RegisterErrorCheckDlgTemplate() {
    // Each dialog's constructor calls this, so the template is built only the first time.
    if (FindDialogTemplate(CErrorCheckDlg::kTemplateId))
        return;
    DialogTemplate report;
    report.caption = L"游戏检查";
    report.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    // 339 x 309 units come to 508 x 502 pixels, as the integer divisions round down.
    report.size = DialogUnitsSize(339, 309);
    report.fontFace = L"MS Shell Dlg";
    report.fontHeight = -11;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    report.items = {
        {L"Static", CErrorCheckDlg::kStatus, DialogUnitsRect(7, 5, 324, 8), kChild, L"开始检测..."},
        {L"RichEdit20W", CErrorCheckDlg::kReport, DialogUnitsRect(7, 17, 324, 269),
         kChild | WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, L""},
        {L"Button", CErrorCheckDlg::kBtnCopy, DialogUnitsRect(228, 288, 50, 14), kChild | WS_TABSTOP, L"复制报告"},
        {L"Button", CErrorCheckDlg::kBtnSave, DialogUnitsRect(281, 288, 50, 14), kChild | WS_TABSTOP, L"保存报告"},
    };
    RegisterDialogTemplate(CErrorCheckDlg::kTemplateId, std::move(report));
}

CErrorCheckDlg::CErrorCheckDlg(ErrCheckContext context, CWnd* parent)
    : CDialog(kTemplateId, parent), chooseSavePath(ChooseWithSaveFileDlg), m_Check(std::move(context)) {
    RegisterErrorCheckDlgTemplate();
    m_Colours.AnswerIn(m_map);
    m_map.OnCommand(kBtnSave, BN_CLICKED, [this] { OnSaveReport(); });
    m_map.OnCommand(kBtnCopy, BN_CLICKED, [this] { OnCopyReport(); });
    m_map.On(kMsgStartCheck, [this](WPARAM, LPARAM) -> LRESULT {
        OnStartCheck();
        return 0;
    });
    m_map.On(WM_DIAGNOSTICS_LINE, [this](WPARAM wParam, LPARAM) -> LRESULT {
        OnCheckLine(wParam);
        return 0;
    });
    m_map.On(WM_SIZE, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    });
}

// The thread works on m_Check, so it is joined before the members go; destroying a std::thread
// that is still joinable would also end the program.
CErrorCheckDlg::~CErrorCheckDlg() {
    DestroyWindow();
    if (m_StopThread.joinable())
        m_StopThread.join();
}

// An empty text means that the code is no verdict, and OnCheckLine then shows nothing.
std::wstring CErrorCheckDlg::VerdictText(int code) {
    switch (code) {
    case Passed:
        return L"检测正常，您可以放心游戏！";
    case Exception:
        return L"检测遇到异常，请复制或者保存报告并发给我们以解决您的问题！";
    case NetworkUnstable:
        return L"网络不稳定！请复制或者保存报告并发给我们以解决您的问题！";
    case CompletedWithProblems:
        return L"检测完毕，请复制或者保存报告并发给我们以解决您的问题！";
    default:
        return {};
    }
}

void CErrorCheckDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kBtnSave, m_BtnSave);
    DDX_Control(dx, kBtnCopy, m_BtnCopy);
    DDX_Control(dx, kReport, m_Report);
    DDX_Control(dx, kStatus, m_Status);
}

BOOL CErrorCheckDlg::PreTranslateMessage(MSG* msg) {
    // Enter never closes the report; Escape goes on to the cancel below.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CErrorCheckDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LayoutControls();
    // Copying and saving wait for the verdict, so that an unfinished report is not handed on.
    EnableButtons(false);
    // The window handle exists only from here on, and it must be set before the check starts
    // because the lines are sent to it.
    m_Check.m_hNotifyWnd = m_hWnd;
    m_Report.m_bAutoScroll = true;
    // The report reads light on a dark panel, as the launcher's other windows do.
    CHARFORMAT2 format;
    format.dwMask = CFM_COLOR;
    // Zero also clears the automatic colour flag, which would make the control ignore crTextColor.
    format.dwEffects = 0;
    format.crTextColor = DarkDialogColours::kText;
    m_Report.SetDefaultCharFormat(format);
    m_Report.SetBackgroundColor(FALSE, DarkDialogColours::kPanel);
    // Posted rather than called, so that the initialisation ends before the check begins.
    PostMessage(kMsgStartCheck);
    return TRUE;
}

void CErrorCheckDlg::EnableButtons(bool enable) {
    m_BtnCopy.EnableWindow(enable);
    m_BtnSave.EnableWindow(enable);
}

void CErrorCheckDlg::OnStartCheck() {
    // A start message is ignored while a check runs and once a stop has begun.
    if (m_Check.IsRunning() || m_StopThread.joinable())
        return;
    if (!m_Check.StartCheck()) {
        // Without a worker no verdict would ever come: the report ends as an interrupted check does.
        LogLine(L"游戏检查的线程不能启动");
        // The failure takes the same route as a real verdict, so the text, the box and the
        // enabling of the buttons all stay in OnCheckLine.
        platform::PostWithPayload(m_hWnd, WM_DIAGNOSTICS_LINE, std::make_unique<DiagnosticsLine>(DiagnosticsLine{Exception, L""}), 0);
    }
}

void CErrorCheckDlg::OnCheckLine(WPARAM wParam) {
    // The message carries ownership of the line; the unique_ptr frees it on every way out.
    const std::unique_ptr<DiagnosticsLine> line = platform::TakePayload<DiagnosticsLine>(wParam);
    if (!line)
        return;
    if (line->code == Progress) {
        m_Status.SetWindowText(line->text);
        m_Report.AppendLine(FormatTimeOfDay() + line->text);
        return;
    }
    if (line->code == Stopped) {
        // The base class is called directly, since this class's own OnCancel returns at once while
        // m_StopThread is joinable.
        CDialog::OnCancel();
        return;
    }
    const std::wstring verdict = VerdictText(line->code);
    // A verdict that crossed the player's close is not shown: the stop ends the window.
    if (verdict.empty() || m_StopThread.joinable())
        return;
    m_Status.SetWindowText(verdict);
    m_Report.AppendLine(verdict);
    MessageBox(m_hWnd, verdict, L"游戏检查", MB_OK);
    EnableButtons(true);
}

void CErrorCheckDlg::OnCopyReport() {
    // WM_COPY takes only the selection, so the whole text is selected first; it stays selected
    // afterwards.
    m_Report.SetSel(0, -1);
    m_Report.SendMessage(WM_COPY);
}

void CErrorCheckDlg::OnSaveReport() {
    // The text is taken before the chooser opens. No path, whether the player cancelled or no
    // chooser is set, ends the save without a message.
    const std::string bytes = WideToGb18030(m_Report.GetWindowText());
    const std::optional<std::wstring> path = chooseSavePath ? chooseSavePath(this) : std::nullopt;
    if (!path)
        return;
    if (ReplaceFileWhole(*path, bytes))
        return;
    // The report stays in the window and can be saved again elsewhere.
    LogLine(L"检查报告不能保存: " + *path);
    MessageBox(m_hWnd, L"报告不能保存到 " + *path + L"，请换一个位置再试。", L"游戏检查", MB_OK | MB_ICONWARNING);
}

void CErrorCheckDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::DefWindowProc(WM_SIZE, type, MAKELPARAM(cx, cy));
    LayoutControls();
}

// The report grows with the client area, and the buttons hang from its lower right corner. With a
// client area of 508 x 502 and the report at (10, 27), its right edge is 10 + 508 - 20 = 498 and
// its bottom 27 + 502 - 70 = 459. A save button 75 wide then sits at (423, 464), and the copy
// button ends at 418. The order matters, as each step uses the rectangle before it; a control
// without a window is skipped.
void CErrorCheckDlg::LayoutControls() {
    RECT client;
    GetClientRect(&client);
    RECT report{};
    if (m_Report.m_hWnd) {
        m_Report.GetWindowRect(&report);
        ScreenToClient(&report);
        report.right = report.left + client.Width() - 20;
        report.bottom = report.top + client.Height() - 70;
        m_Report.MoveWindow(report);
    }
    RECT save{};
    if (m_BtnSave.m_hWnd) {
        m_BtnSave.GetWindowRect(&save);
        ScreenToClient(&save);
        save = MakeRect(report.right - save.Width(), report.bottom + 5, save.Width(), save.Height());
        m_BtnSave.MoveWindow(save);
    }
    if (m_BtnCopy.m_hWnd) {
        RECT copy;
        m_BtnCopy.GetWindowRect(&copy);
        ScreenToClient(&copy);
        m_BtnCopy.MoveWindow(MakeRect(save.left - 5 - copy.Width(), save.top, copy.Width(), copy.Height()));
    }
    Invalidate(TRUE);
}

// With no check running the window closes at once. Otherwise it stays open until the Stopped line
// arrives.
void CErrorCheckDlg::OnCancel() {
    if (m_StopThread.joinable())
        return; // a stop is under way; its last line closes the window
    if (!m_Check.m_hNotifyWnd || !m_Check.IsRunning()) {
        CDialog::OnCancel();
        return;
    }
    // The stop waits for the worker, so it runs beside the window, which shows "正在停止检测..." meanwhile.
    try {
        m_StopThread = std::thread(&CErrCheckMgr::StopThreadProc, &m_Check);
    } catch (const std::system_error&) {
        // m_StopThread is still not joinable here, so the check goes on and the next close tries
        // again.
        LogLine(L"游戏检查不能停止: 没有线程可用");
    }
}

// The dialog is local, so its destructor has joined the stop thread before the caller gets
// DoModal's result.
int RunCheckReport(CWnd* parent, const std::string& serverId) {
    CErrorCheckDlg dialog(ErrCheckContext::FromRunningLauncher(serverId), parent);
    return static_cast<int>(dialog.DoModal());
}
