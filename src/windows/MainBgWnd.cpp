/*
 * Runs the launcher's outer window: it shows the skin as a layered window, creates the main dialog
 * over it, and turns system commands, tray clicks and the quit message into showing, hiding or
 * ending both. The constructor fills the message map, WM_CREATE loads the picture and creates the
 * dialog, and OnInitDialog then aligns the two and calls onCreated. Minimising goes to the tray or
 * to the taskbar, and m_TrayIconShown records whether an icon is registered, so that adding and
 * deleting stay paired. The main dialog holds a pointer to m_bBusy, so a running install refuses
 * closing in either window.
 */
#include "windows/MainBgWnd.h"

#include "core/settings/UpdateSetting.h"
#include "core/system/RunStageRec.h"
#include "core/system/SingleInstance.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/gui/present/ProgramIcon.h"
#include "platform/gui/window/Dc.h"
#include "ui/LayeredWindow.h"
#include "update/UpdateMessages.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"

#include <utility>

namespace {

constexpr UINT kLButtonDown = 0x201;
constexpr UINT kRButtonDown = 0x204;
// One less than the 128 characters of szTip, so the zeroed structure keeps a terminator behind the
// longest tip.
constexpr size_t kTipLength = 127;
constexpr UINT kBalloonTimeoutMs = 500;

// The icon is cloned because the destructor deletes this handle; the program's own picture has to
// stay.
HANDLE ProgramIconBitmap() {
    const gui::Bitmap* icon = gui::ProgramIconFor(GetSystemMetrics(SM_CXICON));
    return icon ? gui::AddBitmap(icon->Clone()) : nullptr;
}

} // namespace

// The base gets a reference to m_MainDlg before that member is constructed, so it can only store
// it at this point. m_bBusy is declared ahead of m_MainDlg and is therefore ready when its address
// is passed on.
CMainBgWnd::CMainBgWnd(std::unique_ptr<CUpdateMgr> engine)
    : CBackgroundWnd(wnd::kTemplateBgWnd, m_MainDlg), m_MainDlg(&m_bBusy, std::move(engine)),
      m_hIcon(ProgramIconBitmap()) {
    const CUpdateSetting* settings = GetUpdateSetting();
    m_bTrayMode = settings && settings->m_bMiniToNotifyIcon;
    m_map.On(WM_CREATE, [this](WPARAM, LPARAM) { return OnCreate(); });
    m_map.On(WM_QUERYDRAGICON, [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); });
    m_map.On(kMsgQuit, [this](WPARAM wParam, LPARAM lParam) { return OnMainMessage(wParam, lParam); });
    m_map.On(wnd::kMsgTrayNotify, [this](WPARAM, LPARAM lParam) -> LRESULT {
        OnTrayNotify(lParam);
        return 0;
    });
    m_map.On(WM_GUI_TRAYGONE, [this](WPARAM, LPARAM) -> LRESULT {
        OnTrayGone();
        return 0;
    });
}

CMainBgWnd::~CMainBgWnd() {
    // The window goes while m_MainDlg and everything the handlers capture still exist; the icon
    // handle outlives it.
    DestroyWindow();
    if (m_hIcon)
        DeleteObject(m_hIcon);
}

LRESULT CMainBgWnd::OnCreate() {
    LogLineDefault(L"QZKorvel MainBgWnd::OnCreate");
    // Returning -1 from WM_CREATE makes the creation fail, so a missing picture or main dialog
    // leaves no half-built launcher behind.
    if (!LoadBackgroundImage(wnd::kSkinMain)) {
        LogLine(L"主窗口背景图片加载失败");
        return -1;
    }
    ModifyStyle(WS_CAPTION, WS_POPUP);
    ModifyStyleEx(0, WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
    UpdateLayeredBackground(this, m_pBgImage.get(), 1.0f);
    if (!m_MainDlg.Create(wnd::kTemplateMainDlg, this)) {
        LogLine(L"主对话框创建失败");
        return -1;
    }
    return 0;
}

std::wstring CMainBgWnd::Caption() const {
    const CUpdateSetting* settings = GetUpdateSetting();
    return settings ? Gb18030ToWide(settings->m_strCaption) : std::wstring();
}

BOOL CMainBgWnd::OnInitDialog() {
    CDialog::OnInitDialog();
    LogLineDefault(L"QZKorvel MainBgWnd::OnInitDialog");
    // Without settings the caption is empty, and the window keeps the title it already has.
    if (const std::wstring caption = Caption(); !caption.empty())
        SetWindowText(caption);
    if (const std::wstring key = GetInstanceKey(); !key.empty())
        SetProp(key, wnd::kInstancePropValue);
    SetProp(wnd::kMarkerProp, wnd::kMarkerPropValue);
    // The main dialog was created before this window had its place: it goes exactly over it now.
    RECT r;
    GetWindowRect(&r);
    if (m_MainDlg.m_hWnd)
        m_MainDlg.SetWindowPos(static_cast<HWND>(nullptr), r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
    SetForegroundWindow();
    if (onCreated)
        onCreated(*this);
    return TRUE;
}

// Commands that must do nothing leave first: closing during an install, maximising, minimising
// twice, and restoring a window that is not minimised. A window hidden in the tray counts as not
// minimised, so SC_RESTORE does not bring it back; RestoreFromTray does.
void CMainBgWnd::OnSysCommand(UINT command, LPARAM lParam) {
    if (m_bBusy.load() != 0 && command == SC_CLOSE)
        return;
    if (command == SC_MAXIMIZE || (command == SC_MINIMIZE && IsIconic()) || (command == SC_RESTORE && !IsIconic()))
        return;
    if (command == SC_RESTORE) {
        RestoreWithHosted();
        return;
    }
    if (command == SC_MINIMIZE && m_MainDlg.m_hWnd) {
        // An icon already in place is enough to go to the tray again. With no tray to hold an
        // icon, hiding both windows would leave the player nothing to click, so the taskbar is
        // used.
        if (m_bTrayMode && (m_TrayIconShown || gui::TrayHostAvailable())) {
            MinimiseToTray();
            return;
        }
        if (m_bTrayMode)
            LogLine(L"没有系统托盘，登录器最小化到任务栏");
        MinimiseWithHosted();
        return;
    }
    if (command == SC_CLOSE) {
        BgWndOnSysCommand(*this, &m_MainDlg, command, lParam, [] {});
        return;
    }
    CDialog::DefWindowProc(WM_SYSCOMMAND, command, lParam);
}

void CMainBgWnd::MinimiseToTray() {
    if (!m_TrayIconShown) {
        m_Nid = NOTIFYICONDATAW{};
        m_Nid.hWnd = m_hWnd;
        m_Nid.uID = 0;
        m_Nid.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
        m_Nid.uCallbackMessage = wnd::kMsgTrayNotify;
        m_Nid.hIcon = m_hIcon;
        // The prefix takes three characters, which leaves 124 for the caption before the cut at
        // 127.
        const std::wstring tip = (L"显示 " + Caption()).substr(0, kTipLength);
        tip.copy(m_Nid.szTip, tip.size());
        m_TrayIconShown = Shell_NotifyIconW(NIM_ADD, &m_Nid) != FALSE;
        // The balloon appears once in the life of this object, and only after the icon was added.
        // Replacing uFlags with NIF_INFO makes the second call change the balloon alone.
        if (m_TrayIconShown && m_bBalloonOnce) {
            m_Nid.uFlags = NIF_INFO;
            m_Nid.uTimeout = kBalloonTimeoutMs;
            m_Nid.dwInfoFlags = NIIF_INFO;
            std::wstring(L"点击这里显示登录器窗口").copy(m_Nid.szInfo, 63);
            std::wstring(L"登录器").copy(m_Nid.szInfoTitle, 63);
            Shell_NotifyIconW(NIM_MODIFY, &m_Nid);
            m_bBalloonOnce = false;
        }
    }
    m_MainDlg.ShowWindow(SW_HIDE);
    ShowWindow(SW_HIDE);
}

LRESULT CMainBgWnd::OnMainMessage(WPARAM wParam, LPARAM lParam) {
    // This branch does not return. The main dialog's close button posts wParam 0 with lParam 1: a
    // minimise is queued, a recording stage is ended, and control then reaches endProcess. Only
    // tray mode with wParam 1 keeps the launcher running.
    if (lParam == 1) {
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        if (CQzRunStageRec::GetInstance().recording())
            CQzRunStageRec::GetInstance().EndStage(0, 0);
    }
    if (m_bTrayMode && wParam == 1) {
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return 0;
    }
    GetWindowSeams().endProcess(-1);
    return 0;
}

void CMainBgWnd::OnTrayNotify(LPARAM mouseMessage) {
    if (mouseMessage == kLButtonDown || mouseMessage == kRButtonDown)
        RestoreFromTray();
}

void CMainBgWnd::OnTrayGone() {
    // The flag is cleared even when the window is visible, so no later restore tries to delete an
    // icon that is already gone.
    if (!std::exchange(m_TrayIconShown, false) || IsWindowVisible())
        return;
    // Hidden in a tray that is no more, the launcher could not be reached again: it goes to the taskbar as a
    // minimise without a tray does, or shows where no window manager is left to list it.
    LogLine(L"没有系统托盘，登录器最小化到任务栏");
    if (gui::MinimisedWindowsReachable())
        MinimiseWithHosted();
    else
        RestoreFromTray();
}

void CMainBgWnd::RestoreFromTray() {
    // This window first: a window manager then maps the main dialog as a dialog over a window it already
    // manages, rather than as one whose owner is not there yet (the background could come up over it).
    ShowWindow(SW_SHOW);
    m_MainDlg.ShowWindow(SW_SHOW);
    SetForegroundWindow();
    m_MainDlg.SetForegroundWindow();
    if (m_TrayIconShown) {
        Shell_NotifyIconW(NIM_DELETE, &m_Nid);
        m_TrayIconShown = false;
    }
}

void CMainBgWnd::BringToFront() {
    // Hidden is in the tray (or on the way there): only the tray's restore shows it again; a minimised window
    // comes back by its restore command.
    if (!IsWindowVisible())
        RestoreFromTray();
    else if (IsIconic())
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow();
    LastActiveWindow()->SetForegroundWindow();
}

CWnd* CMainBgWnd::LastActiveWindow() {
    // Climbing the owner chain makes a box over the progress dialog count as this launcher's
    // window too. If the focused window is hidden, the main dialog stands in for it.
    if (CWnd* focus = GetFocus()) {
        CWnd* top = focus->GetTopLevel();
        for (CWnd* owner = top; owner; owner = owner->GetOwner())
            if (owner == this)
                return top->IsWindowVisible() ? top : static_cast<CWnd*>(&m_MainDlg);
    }
    return m_MainDlg.m_hWnd ? static_cast<CWnd*>(&m_MainDlg) : this;
}

BOOL CMainBgWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return TRUE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Sent straight to the dialog's window procedure, the key does not pass the dialog's own
        // PreTranslateMessage, which would swallow it.
        if (m_MainDlg.m_hWnd)
            m_MainDlg.SendMessage(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CMainBgWnd::OnDestroy() {
    // Covers an end while the launcher sits in the tray; otherwise the icon would point to a
    // destroyed window.
    if (m_TrayIconShown) {
        Shell_NotifyIconW(NIM_DELETE, &m_Nid);
        m_TrayIconShown = false;
    }
    LogLine(L"登录器退出");
}
