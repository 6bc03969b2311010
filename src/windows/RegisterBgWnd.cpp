/*
 * Opens the registration window and ties its life to the form it hosts. RunRegistrationWindow
 * fills in the texts and runs it modally. OnCreate then loads the picture, sizes the window to it
 * and creates the form, and OnInitDialog lays the form over the window once the place is known.
 * Closing goes through Close, either at once or, while the busy flag is set, from a timer that
 * polls the flag.
 */
#include "windows/RegisterBgWnd.h"

#include "core/text/Logger.h"
#include "platform/gui/window/Input.h"
#include "register/RegisterRequest.h"
#include "ui/LayeredWindow.h"
#include "windows/DialogUnits.h"

namespace {

// While a close waits for an install to end, this timer looks at the busy flag again.
constexpr UINT_PTR kBusyPollTimer = 1;
constexpr UINT kBusyPollMs = 100;

} // namespace

void RegisterRegistrationTemplates() {
    RegisterRegisterWndTemplates();
    if (FindDialogTemplate(CRegisterBgWnd::kTemplateId))
        return;
    DialogTemplate background;
    background.caption = L"登录器";
    background.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    background.size = DialogUnitsSize(186, 90);
    RegisterDialogTemplate(CRegisterBgWnd::kTemplateId, std::move(background));
}

// The base receives m_RegisterDlg before that member is constructed, so its constructor may keep
// the reference but must not use the object yet.
CRegisterBgWnd::CRegisterBgWnd(CWnd* parent) : CBackgroundWnd(kTemplateId, m_RegisterDlg, parent) {
    m_map.On(WM_CREATE, [this](WPARAM, LPARAM) { return OnCreate(); });
    // Only the band at the top drags the window.
    m_map.On(WM_NCHITTEST, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const LRESULT answer = CDialog::DefWindowProc(WM_NCHITTEST, wParam, lParam);
        // A point of exactly (0, 0) keeps the default answer, even when the band covers it.
        if (screen.x == 0 && screen.y == 0)
            return answer;
        RECT band;
        GetClientRect(&band);
        // The client area is cut to its top 200 pixels and moved to screen coordinates. With the
        // window's top at 100, y from 100 to 299 drags and 300 doesn't.
        band.bottom = kDragBandHeight;
        ClientToScreen(&band);
        const bool inside = screen.x >= band.left && screen.x < band.right && screen.y >= band.top &&
                            screen.y < band.bottom;
        return inside ? HTCAPTION : answer;
    });
    m_map.On(kRegisterCloseMessage, [this](WPARAM wParam, LPARAM) -> LRESULT {
        Close(wParam != 0 ? IDOK : IDCANCEL);
        return 0;
    });
    m_map.On(WM_LBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) {
        if (m_RegisterDlg.m_hWnd)
            m_RegisterDlg.OnLButtonDown(static_cast<UINT>(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return CDialog::DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
    });
    m_map.On(WM_MOUSEMOVE, [this](WPARAM wParam, LPARAM lParam) {
        if (m_RegisterDlg.m_hWnd)
            m_RegisterDlg.OnMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return CDialog::DefWindowProc(WM_MOUSEMOVE, wParam, lParam);
    });
    m_map.On(WM_RBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) {
        if (m_RegisterDlg.m_hWnd)
            m_RegisterDlg.OnRButtonDown(static_cast<UINT>(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return CDialog::DefWindowProc(WM_RBUTTONDOWN, wParam, lParam);
    });
    m_map.On(WM_TIMER, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // The close that waited ends the window once the install is over.
        if (wParam == kBusyPollTimer && (!m_pBusyFlag || m_pBusyFlag->load() == 0)) {
            KillTimer(kBusyPollTimer);
            Close(IDCANCEL);
            return 0;
        }
        return CDialog::DefWindowProc(WM_TIMER, wParam, lParam);
    });
}

CRegisterBgWnd::~CRegisterBgWnd() {
    // Destroyed here, while the members that the message handlers use still exist.
    DestroyWindow();
}

// Returning -1 makes the creation fail, which RunRegistrationWindow sees as a DoModal result of
// -1.
LRESULT CRegisterBgWnd::OnCreate() {
    // The form's SkinWindow chooses between 8 and 9 as well. Both choices must agree, or the
    // controls would be laid out for the other picture.
    if (!LoadBackgroundImage(m_strNeedIdNo == "1" ? 8 : 9)) {
        LogLine(L"注册窗口背景图片加载失败");
        return -1;
    }
    ModifyStyle(WS_CAPTION, 0);
    ModifyStyleEx(0, WS_EX_LAYERED);
    SetWindowPos(static_cast<HWND>(nullptr), 0, 0, m_pBgImage->Width(), m_pBgImage->Height(),
                 SWP_NOMOVE | SWP_NOZORDER);
    UpdateLayeredBackground(this, m_pBgImage.get(), 1.0f);

    // These must be set before Create, because the form picks its skin window and starts its first
    // request while it initialises.
    m_RegisterDlg.m_strParam = m_strParam;
    m_RegisterDlg.m_strNeedIdNo = m_strNeedIdNo;
    m_RegisterDlg.m_strServers = m_strServers;
    if (!m_RegisterDlg.Create(CRegisterWndDlg::kTemplateId, this)) {
        LogLine(L"注册表单创建失败");
        return -1;
    }
    return 0;
}

BOOL CRegisterBgWnd::OnInitDialog() {
    CDialog::OnInitDialog();
    SetForegroundWindow();
    ModifyStyleEx(0, WS_EX_LAYERED);
    if (m_pBgImage && m_pBgImage->HasBitmap())
        UpdateLayeredBackground(this, m_pBgImage.get(), 1.0f);
    // The form was created before this window had its place: it goes exactly over it now.
    RECT r;
    GetWindowRect(&r);
    if (m_RegisterDlg.m_hWnd)
        m_RegisterDlg.SetWindowPos(static_cast<HWND>(nullptr), r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
    return TRUE;
}

void CRegisterBgWnd::OnSysCommand(UINT command, LPARAM lParam) {
    if (command == SC_CLOSE) {
        // The window closes, not the launcher; a running install of the launcher is waited for first.
        if (m_pBusyFlag && m_pBusyFlag->load() != 0) {
            // A repeated close restarts the same timer instead of adding another, so the window
            // ends once.
            SetTimer(kBusyPollTimer, kBusyPollMs);
            return;
        }
        Close(IDCANCEL);
        return;
    }
    BgWndOnSysCommand(*this, Hosted(), command, lParam,
                      [&] { CDialog::DefWindowProc(WM_SYSCOMMAND, command, lParam); });
}

void CRegisterBgWnd::Close(int result) {
    // The form goes first, while the window that hosts it still exists.
    if (m_RegisterDlg.m_hWnd)
        m_RegisterDlg.DestroyWindow();
    EndDialog(result);
}

void RunRegistrationWindow(CWnd* parent, const RegistrationArgs& args) {
    RegisterRegistrationTemplates();
    CRegisterBgWnd window(parent);
    // The texts and the flag have to be in place before DoModal, since OnCreate reads them while
    // the window is being made.
    window.m_strParam = args.parameters;
    window.m_strNeedIdNo = args.needIdNo;
    window.m_strServers = args.serverAddresses;
    window.m_pBusyFlag = args.installBusy;
    if (window.DoModal() == -1)
        LogLine(L"注册窗口无法打开");
}
