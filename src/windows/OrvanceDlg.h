#pragma once
// The launcher's main window: the skinned dialog over the background window. It holds the update engine and
// the progress dialog the engine drives, shows the server tree the player picks a server from, and routes the
// engine's private messages (stage results, server lists, the Extra continuation) back to the engine on the
// UI thread. Enter, Escape, Alt+F4 and the system commands never end it: the launcher ends through the
// background window.
#include "core/serverlist/ServerListData.h"
#include "core/settings/GameStartSetting.h"
#include "platform/gui/window/Dialog.h"
#include "ui/GdipButton.h"
#include "ui/GdipComboBox.h"
#include "ui/GdipStatic.h"
#include "ui/GdipTreeCtrl.h"
#include "ui/MiniWeb.h"
#include "ui/WebEngineStart.h"
#include "update/UpdateMgr.h"
#include "windows/RecentPopups.h"
#include "windows/UpdatingDlg.h"
#include "windows/WebButtons.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

class COrvanceDlg : public CDialog {
public:
    // busyFlag: the background window's flag that the engine sets while it installs a file (may be null).
    // engine: the update engine the dialog holds (tests give a scripted one); a new engine when null.
    explicit COrvanceDlg(std::atomic<int>* busyFlag = nullptr, std::unique_ptr<CUpdateMgr> engine = nullptr);
    ~COrvanceDlg() override;

    // The server the start and repair buttons act on: an index into list m_CurList of the shown list, or none.
    std::optional<int> GetSelectedServer();
    // The first index in list m_CurList whose tree item is `item` and whose id is neither empty nor "0"; -1.
    int FindServerIndexByItem(HTREEITEM item) const;
    // Rebuilds the tree (and the fold group, expansion and preselection) from the shown list.
    void LoadServerListTree();
    void FillServerCombo();
    // The answer of the launcher password check for a downloaded list (true: the servers may be shown).
    bool CheckLauncherPassword();
    // The list the tree and the combo box show now; null before the first downloaded list.
    const ServerListData* ShownList() const { return m_TreeList.get(); }
    // The last parsed list (default or downloaded); null before the first.
    const ServerListData* ParsedList() const { return m_List.get(); }
    // The window-size list and the window-mode check box over the game's settings file. SaveStartSetting runs
    // on the UI thread only: the engine sends kMsgSaveStartSetting before a game start.
    void InitWindowSizeList();
    void LoadStartSetting();
    int SaveStartSetting(bool reload);
    // Narrows the list to the sizes the last parsed server list offers.
    void FillWindowSizeList();
    int OnWndSizeListDropDown();
    // The window-mode box or the size list changed: the choice is saved at once.
    void OnWindowModeChanged();
    // The hot keys of the dialog's life; one held elsewhere stays off with a log line.
    void RegisterHotKeys();
    // WM_HOTKEY: T switches the server list and restarts the update, Z the server address, I the version box.
    void OnHotKey(WPARAM id);
    // The quit message: stops the engine, removes the installed version list and the data folders when a game
    // was started from this launcher (else a notice), and ends the process with -1 (the endProcess seam).
    void OnQuitLauncher();
    // Gives up the single-instance lock and stops the update engine.
    void ReleaseInstanceAndStop();
    // The version box, unless it is already open.
    void ShowVersionInfo();
    bool m_bVersionBoxShown = false;
    // The machine's answer to "does the game run here": a 64-bit x86 system. Tests replace it.
    std::function<bool()> is64BitSystem;
    // What the update-start thread runs: the engine's StartUpdate. Tests replace it with a scripted engine.
    std::function<void()> runUpdateStart;

    GameStartSetting m_StartSetting;
    std::unique_ptr<CUpdateMgr> m_pEngine;
    CUpdateMgr& m_UpdateMgr;
    CUpdatingDlg m_UpdatingDlg;
    CWnd* m_pParent = nullptr;
    int m_ListIndex = 0;
    int m_CurList = 0;
    int m_bStartRequested = 0;
    // The server id handed to the game check.
    std::string m_strErrCheckArg;

    // Site addresses of the last parsed list.
    std::string m_IntroUrl, m_GameWebsite, m_PayMoneyUrl, m_ContactUsUrl, m_RegisterUrl, m_FindPswdUrl,
        m_ChgePswdUrl, m_WndPayMoneyUrl, m_WndContactUsUrl, m_WndRegisterUrl, m_WndChgePswdUrl, m_WndFindPswdUrl,
        m_NeedIDNO, m_UseWndRegister;

    CGdipButton m_BtnStartGame, m_BtnWebSite, m_BtnPayMoney, m_BtnRepair, m_BtnRegister, m_BtnFindPassword,
        m_BtnChangePassword, m_BtnMainWndClose, m_BtnMainWndMini, m_BtnContactUs, m_BtnRecent, m_BtnFavorite,
        m_BtnBBS;
    CGdipButton m_CkbWindowMode;
    CGdipTreeCtrl m_TreeSvrList;
    CGdipComboBox m_CbxSvrList;
    CGdipComboBox m_CbxWndSizeList;
    CGdipMiniWeb m_WebIntro, m_WebRecent, m_WebFavorite;
    CGdipStatic m_StcCurVersion;
    // The web buttons with the introduction view, and the recent and favourite pop-ups.
    WebButtons m_WebButtons{*this};
    RecentPopups m_Popups{*this};

protected:
    // They bind their handlers in this dialog's message map.
    friend class WebButtons;
    friend class RecentPopups;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    void InitCtrlsLayout();
    // The web views. Once the main window's first frame is on the screen (0x4F7 waits its turn until then) the
    // engine starts on a thread of its own (WebEngineStart), and the views are made when it is up (0x4F6): this
    // thread goes on drawing and answering the windows (and the start's update goes on) while the engine's
    // libraries load and its toolkit starts.
    std::array<CGdipMiniWeb*, 5> WebViews();
    void OnWebViewsTurn();
    void OnWebEngineUp();
    // Gives the views of this dialog the skin's colour behind them as their pages' background.
    void GiveViewsTheSkinColour();
    void OnBeginUpdate();
    // The update-start thread's procedure: the engine's first step, then the wake-up of JoinStartThread.
    void StartUpdate();
    void OnContinueExtraUpdate();
    // Waits for the update-start thread while the window's messages are dispatched (the engine may send to
    // the windows of this thread while it starts).
    void JoinStartThread();
    void OnStageResult(WPARAM wParam, LPARAM lParam);
    void OnServerListLoaded(std::unique_ptr<ParsedServerList> list, LPARAM source);
    void HandleServerList(std::unique_ptr<ParsedServerList> list, LPARAM source);
    void OnBtnStartGame();
    void CheckOsAndStartGame(int index);
    void OnTreeSvrListDblClk();
    void OnBtnRepair();
    void OnBtnMainWndClose();
    void OnBtnMainWndMini();
    // The colour-key brush for statics and the dialog's background.
    LRESULT OnCtlColor();
    void OnSysCommand(UINT command);
    void OnMove(WPARAM wParam, LPARAM lParam);
    void ShowListFailure();
    void ClearTree();
    void CopySiteUrls();
    void InsertGroupItems();
    HTREEITEM InsertGroupItem(SvrGroupNode& group);
    // One group of the walk over the tree (`depth` levels below the top): inserts its item and answers whether
    // its children are walked; false for a group nested deeper than the tree shows.
    bool InsertGroupItemVisitor(SvrGroupNode* group, size_t depth);
    static void InsertServerItem(CGdipTreeCtrl& tree, HTREEITEM parent, LoginSvrInfo* server);
    static std::wstring GetServerTipText(CGdipTreeCtrl& tree, HTREEITEM item, uintptr_t dialog);
    int ShowBox(int textIndex);

    std::atomic<int>* m_pBusyFlag;
    DWORD m_UiThread = 0;
    std::shared_ptr<ServerListData> m_List;     // the last list received
    std::shared_ptr<ServerListData> m_TreeList; // what the tree and the combo box show
    // Tree item -> index of its server in the shown list, kept as the items are inserted.
    std::unordered_map<HTREEITEM, int> m_ItemIndex;
    CBrush m_BkBrush;
    std::thread m_StartThread;
    std::atomic<bool> m_StartDone{true};
    // A list message that arrives while an earlier one is being handled (a box or dialog of that handler
    // pumps messages) waits until the earlier handler has returned.
    bool m_InListHandler = false;
    std::deque<std::pair<std::unique_ptr<ParsedServerList>, LPARAM>> m_DeferredLists;
    WebEngineStart m_EngineStart;
};

