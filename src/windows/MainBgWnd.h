#pragma once
// The outermost window of a normal run: a layered window that shows the main skin image with its per-pixel
// alpha and hosts the main dialog exactly over itself. It handles what concerns the launcher as a whole:
// minimising to the task bar or into the tray, restoring from the tray, the end of the launcher after a game
// start or a close request (0x4C8), and the window properties by which another start finds this launcher.
#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Shell.h"
#include "windows/BackgroundWnd.h"
#include "windows/OrvanceDlg.h"

#include <atomic>
#include <functional>
#include <memory>

class CMainBgWnd : public CBackgroundWnd {
public:
    // engine: the update engine of the main dialog (tests give a scripted one); a new engine when null.
    explicit CMainBgWnd(std::unique_ptr<CUpdateMgr> engine = nullptr);
    ~CMainBgWnd() override;

    // Set by the update engine (any thread) while it installs a downloaded file; closing is refused meanwhile.
    std::atomic<int> m_bBusy{0};
    COrvanceDlg m_MainDlg;
    // The program's icon (a bitmap handle; null when the program holds none): the tray icon and the drag icon.
    // The desktop gets the same icon for the window itself from the presenter.
    HANDLE m_hIcon = nullptr;
    bool m_bTrayMode = false;
    NOTIFYICONDATAW m_Nid{};
    bool m_bBalloonOnce = true;
    // Called once the window and the main dialog exist, before the modal loop runs (the application hooks the
    // services that need a window of the UI thread here).
    std::function<void(CMainBgWnd&)> onCreated;

    // Brings the launcher to the front from wherever the player left it: out of the tray as its icon does, back
    // from the taskbar, or from under other windows. The window the player used last (the main dialog, or the
    // progress dialog or a box over it) takes the keyboard.
    void BringToFront();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnSysCommand(UINT command, LPARAM lParam) override;
    void OnDestroy() override;

private:
    LRESULT OnCreate();
    void MinimiseToTray();
    LRESULT OnMainMessage(WPARAM wParam, LPARAM lParam);
    void OnTrayNotify(LPARAM mouseMessage);
    // The tray went with the icon (its panel ended).
    void OnTrayGone();
    void RestoreFromTray();
    // The window of this launcher that had the keyboard last, when it is shown: this one or one it owns; else the
    // main dialog.
    CWnd* LastActiveWindow();
    std::wstring Caption() const;

    bool m_TrayIconShown = false;
};
