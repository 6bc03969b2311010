/*
 * Runs the installer as a modal background window with the installer dialog laid over it.
 * RunInstallDialog registers both templates and starts the modal run; OnCreate loads the
 * background and creates the dialog, and OnInitDialog paints the layered image and moves the
 * dialog into place. The run ends when kMsgStopInstall arrives: OnStopInstall stops the downloads,
 * destroys the dialog and turns the message's lParam into the modal result.
 */
#include "windows/InstallBgWnd.h"

#include "core/settings/UpdateSetting.h"
#include "core/system/RunStageRec.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/gui/controls/RichEdit.h"
#include "ui/LayeredWindow.h"
#include "ui/SkinTables.h"
#include "windows/DialogUnits.h"

using namespace install;

void RegisterInstallTemplates() {
    // Each template is tested by itself, so one that is already registered does not keep the other
    // from being added.
    if (!FindDialogTemplate(kTemplateBgWnd)) {
        DialogTemplate background;
        background.caption = L"登录器";
        background.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        background.exStyle = WS_EX_LAYERED | WS_EX_APPWINDOW;
        background.size = DialogUnitsSize(186, 90);
        background.fontFace = L"MS Shell Dlg";
        background.fontHeight = -11;
        RegisterDialogTemplate(kTemplateBgWnd, std::move(background));
    }
    if (!FindDialogTemplate(kTemplateDlg)) {
        // The layouts place and size every control; the template's rectangles are fallbacks.
        DialogTemplate dialog;
        dialog.style = WS_POPUP | WS_VISIBLE;
        dialog.size = DialogUnitsSize(294, 83);
        dialog.fontFace = L"宋体";
        dialog.fontHeight = -12;
        constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
        // The pages' own buttons take the keyboard as push buttons do; the window's minimise and close buttons,
        // standing in for a title bar's, do not.
        constexpr DWORD kPushButton = kChild | WS_TABSTOP;
        // One rectangle serves all the controls, which would lie on top of each other if no layout
        // moved them.
        const RECT place = DialogUnitsRect(4, 4, 60, 14);
        dialog.items = {
            {L"Static", CInstallDlg::kStcLine, place, kChild, L"分割线"},
            {L"Button", CInstallDlg::kBtnMini, place, kChild, L"-"},
            {L"Button", CInstallDlg::kBtnClose, place, kChild, L"x"},
            {L"Button", CInstallDlg::kBtnOnekeyInstall, place, kPushButton, L"直接游戏"},
            {L"Button", CInstallDlg::kBtnCustomInstall, place, kPushButton, L"自定义保存目录"},
            {L"Static", CInstallDlg::kStcOneKeyInstall, place, kChild, L"自动保存到最大空间。"},
            {L"Static", CInstallDlg::kStcCustomInstall, place, kChild, L"手动指定目录。"},
            {L"Static", CInstallDlg::kStcOneKeyInstallDir, place, kChild, L""},
            {L"RichEdit20W", CInstallDlg::kEdtSelSaveDir, place, kChild | ES_AUTOHSCROLL | WS_TABSTOP, L"",
             WS_EX_TRANSPARENT},
            {L"Static", CInstallDlg::kStcSelSaveDir, place, kChild, L"请选择保存目录:"},
            {L"Button", CInstallDlg::kBtnSelSaveDir, place, kPushButton, L"浏览"},
            {L"Button", CInstallDlg::kBtnNext, place, kPushButton, L"下一步"},
            {L"Static", CInstallDlg::kPrgLoading, place, kChild | WS_BORDER, L""},
            {L"Static", CInstallDlg::kStcLoading, place, kChild, L"正在加载:"},
            {L"Button", CInstallDlg::kBtnCancel, place, kPushButton, L"取消"},
        };
        RegisterDialogTemplate(kTemplateDlg, std::move(dialog));
    }
}

CInstallBgWnd::CInstallBgWnd(InstallContext context)
    : CBackgroundWnd(kTemplateBgWnd, m_InstallDlg), m_InstallDlg(std::move(context)) {
    m_map.On(WM_CREATE, [this](WPARAM, LPARAM) { return OnCreate(); });
    m_map.On(kMsgStopInstall, [this](WPARAM wParam, LPARAM lParam) { return OnStopInstall(wParam, lParam); });
}

CInstallBgWnd::~CInstallBgWnd() {
    // Destroyed here, while m_InstallDlg still exists and OnDestroy still reaches this class's
    // override.
    DestroyWindow();
}

void CInstallBgWnd::OnDestroy() {
    LogLine(L"登录器退出");
}

LRESULT CInstallBgWnd::OnCreate() {
    // The image comes first, so a skin without it fails before the run stage starts or the dialog
    // is created. Returning -1 from WM_CREATE makes the window's creation fail, and
    // RunInstallDialog then returns false.
    if (!LoadBackgroundImage(kSkinPage1)) {
        LogLine(L"安装窗口背景图片加载失败");
        return -1;
    }
    ModifyStyle(WS_CAPTION, WS_POPUP);
    CQzRunStageRec::GetInstance().Start(1);
    if (!m_InstallDlg.Create(kTemplateDlg, this)) {
        LogLine(L"安装对话框创建失败");
        return -1;
    }
    return 0;
}

BOOL CInstallBgWnd::OnInitDialog() {
    CDialog::OnInitDialog();
    SetForegroundWindow();
    // An empty caption setting leaves the template's caption in place.
    if (const std::string& caption = InstallSettings().m_strCaption; !caption.empty())
        SetWindowText(Gb18030ToWide(caption));
    ModifyStyleEx(0, WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
    if (m_pBgImage)
        UpdateLayeredBackground(this, m_pBgImage.get(), 1.0f);
    // The dialog was created before this window had its place and size: it goes exactly over it now.
    RECT r;
    GetWindowRect(&r);
    // The dialog is a popup, so it takes screen coordinates as GetWindowRect gives them.
    // SWP_NOZORDER makes the call ignore the null window handle and keep the stacking order.
    if (m_InstallDlg.m_hWnd)
        m_InstallDlg.SetWindowPos(static_cast<HWND>(nullptr), r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
    return TRUE;
}

void CInstallBgWnd::NextPage() {
    // The page number goes up even when the dialog has no window; only showing the page needs one.
    ++m_InstallDlg.m_nPage;
    if (m_InstallDlg.m_hWnd)
        m_InstallDlg.ShowNextPage();
}

// The two parameters are independent: wParam 0 also minimises the window and closes the run stage,
// and lParam alone picks the result. So (0, 1) minimises and ends with IDOK, while (1, 0) just
// ends with IDCANCEL.
LRESULT CInstallBgWnd::OnStopInstall(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0) {
        // Posted, not sent, so the minimise command waits in the queue until this handler has
        // returned.
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        CQzRunStageRec& stages = CQzRunStageRec::GetInstance();
        if (stages.recording())
            stages.EndStage(0, 0);
    }
    if (m_InstallDlg.m_hWnd) {
        // The downloads are stopped while the dialog's window still exists, and the modal run ends
        // only after both steps.
        m_InstallDlg.StopDownloads();
        m_InstallDlg.DestroyWindow();
    }
    EndDialog(lParam != 0 ? IDOK : IDCANCEL);
    return 0;
}

bool RunInstallDialog(const InstallContext& context) {
    RegisterInstallTemplates();
    CInstallBgWnd background(context);
    // Any other result, IDCANCEL or a failed creation among them, gives false.
    return background.DoModal() == IDOK;
}
