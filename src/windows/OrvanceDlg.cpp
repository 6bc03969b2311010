/*
 * Drives the launcher's main dialog: it lays out the skinned controls, starts the update engine,
 * hands posted stage results back to it, and turns clicks into game starts and repairs.
 * OnInitDialog gives the engine its window handles and posts the first update, which OnBeginUpdate
 * runs on m_StartThread. Results come back as messages to the handlers set in the constructor, so
 * they are handled on the window's own thread. The web views are made later by posted turns, once
 * the windows have been painted. The start thread must have ended before the engine and the
 * windows go, which both WM_DESTROY and the destructor see to.
 */
#include "windows/OrvanceDlg.h"

#include "core/files/ProgramFolder.h"
#include "core/settings/TextTable.h"
#include "core/text/TextConv.h"
#include "core/system/RunStageRec.h"
#include "core/text/Logger.h"
#include "platform/gui/window/Input.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/Payload.h"
#include "platform/os/DebugOutput.h"
#include "ui/LayeredWindow.h"
#include "ui/LayoutFile.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/WebLogin.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"

#include <sys/utsname.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Only the machine name x86_64 counts; another 64-bit name such as aarch64, or a failing uname,
// gives false.
bool MachineIs64Bit() {
    utsname name{};
    return uname(&name) == 0 && std::strcmp(name.machine, "x86_64") == 0;
}

} // namespace

// m_UpdateMgr refers to the object that m_pEngine owns, so m_pEngine has to be initialised first.
COrvanceDlg::COrvanceDlg(std::atomic<int>* busyFlag, std::unique_ptr<CUpdateMgr> engine)
    : CDialog(wnd::kTemplateMainDlg),
      m_pEngine(engine ? std::move(engine) : std::make_unique<CUpdateMgr>()),
      m_UpdateMgr(*m_pEngine),
      m_pBusyFlag(busyFlag) {
    is64BitSystem = MachineIs64Bit;
    runUpdateStart = [this] { m_UpdateMgr.StartUpdate(); };
    // Relative paths, the launcher's own and those of the programs it starts, resolve in the program folder.
    std::error_code folderError;
    // The overload with an error code does not throw for a missing folder; the launcher logs it
    // and goes on in the old directory.
    std::filesystem::current_path(std::filesystem::path(WideToUtf8(GetProgramFolder())), folderError);
    if (folderError)
        LogLine(L"不能进入程序目录: " + GetProgramFolder());
    m_UpdateMgr.SetBusyFlag(busyFlag);
    // Marked before any control is attached; OnWebEngineUp makes the views afterwards with
    // CreateViewNow.
    for (CGdipMiniWeb* view : WebViews())
        view->m_bViewLater = true;
    m_map.On(wnd::kMsgWebViews, [this](WPARAM, LPARAM) -> LRESULT {
        OnWebViewsTurn();
        return 0;
    });
    m_map.On(wnd::kMsgWebEngineUp, [this](WPARAM, LPARAM) -> LRESULT {
        OnWebEngineUp();
        return 0;
    });

    m_map.On(kMsgExtraUpdate, [this](WPARAM, LPARAM) -> LRESULT {
        OnContinueExtraUpdate();
        return 0;
    });
    m_map.On(kMsgServerList, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnServerListLoaded(platform::TakePayload<ParsedServerList>(wParam), lParam);
        return 0;
    });
    m_map.On(kMsgStartUpdate, [this](WPARAM, LPARAM) -> LRESULT {
        OnBeginUpdate();
        return 0;
    });
    m_map.On(kMsgStageResult, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnStageResult(wParam, lParam);
        return 0;
    });
    m_map.On(kMsgRunGame, [this](WPARAM, LPARAM) -> LRESULT {
        m_UpdateMgr.RunGame();
        return 0;
    });
    const auto keyBrush = [this](WPARAM, LPARAM) -> LRESULT { return OnCtlColor(); };
    m_map.On(WM_CTLCOLORSTATIC, keyBrush);
    m_map.On(WM_CTLCOLORDLG, keyBrush);
    // The low four bits of a system command are used by the system itself and are masked off:
    // 0xF122 becomes 0xF120, which is SC_RESTORE.
    m_map.On(WM_SYSCOMMAND, [this](WPARAM wParam, LPARAM) -> LRESULT {
        OnSysCommand(static_cast<UINT>(wParam & 0xFFF0));
        return 0;
    });
    m_map.On(WM_HOTKEY, [this](WPARAM wParam, LPARAM) -> LRESULT {
        OnHotKey(wParam);
        return 0;
    });
    m_map.On(wnd::kMsgQuitLauncher, [this](WPARAM, LPARAM) -> LRESULT {
        OnQuitLauncher();
        return 0;
    });
    m_map.On(kMsgSaveStartSetting, [this](WPARAM, LPARAM) -> LRESULT { return SaveStartSetting(true); });
    m_map.On(WM_MOVE, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnMove(wParam, lParam);
        return 0;
    });
    // The start thread ends first, because it may still be inside the engine that Shutdown closes
    // next. Only then are the engine's window handles cleared.
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        JoinStartThread();
        // The engine's threads report to this window and the progress dialog: they end before the windows go.
        m_UpdateMgr.Shutdown();
        m_UpdateMgr.SetMainWindow(nullptr);
        m_UpdateMgr.SetProgressWindow(nullptr);
        m_UpdateMgr.SetBackgroundWindow(nullptr);
        ClearTree();
        // The skin table holds plain pointers to controls, so this dialog's entries are reset
        // before the controls go. Checking the top-level window leaves alone an entry that now
        // belongs to another window. Without a table entry the loop does not run.
        const SkinWindowEntry* window = FindSkinWindow(wnd::kSkinMain);
        for (int32_t i = 0; window && i < window->ctrlCount; ++i)
            if (window->firstCtrl[i].ctrl && dynamic_cast<CWnd*>(window->firstCtrl[i].ctrl) &&
                dynamic_cast<CWnd*>(window->firstCtrl[i].ctrl)->GetTopLevel() == this)
                RegisterSkinControl(wnd::kSkinMain, window->firstCtrl[i].uiid, nullptr);
        return CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
    });
    // Enter never ends the dialog.
    m_map.OnCommand(IDOK, 0, [] {});
    // An empty handler here keeps Escape, or any other cancel command, from ending the dialog as
    // well.
    m_map.OnCommand(IDCANCEL, 0, [] {});
    m_map.OnCommand(wnd::kCkbWindowMode, BN_CLICKED, [this] { OnWindowModeChanged(); });
    m_map.OnCommand(wnd::kCbxWndSizeList, CBN_SELCHANGE, [this] { OnWindowModeChanged(); });
    m_map.OnCommand(wnd::kCbxWndSizeList, CBN_DROPDOWN, [this] { OnWndSizeListDropDown(); });
    m_map.OnCommand(wnd::kBtnStartGame, BN_CLICKED, [this] { OnBtnStartGame(); });
    m_map.OnCommand(wnd::kBtnRepair, BN_CLICKED, [this] { OnBtnRepair(); });
    m_map.OnCommand(wnd::kBtnMainWndClose, BN_CLICKED, [this] { OnBtnMainWndClose(); });
    m_map.OnCommand(wnd::kBtnMainWndMini, BN_CLICKED, [this] { OnBtnMainWndMini(); });
    m_WebButtons.InstallHandlers();
    m_Popups.InstallHandlers();
    m_map.OnNotify(wnd::kTreeSvrList, NM_DBLCLK, [this](NMHDR*) -> LRESULT {
        OnTreeSvrListDblClk();
        return 0;
    });
}

COrvanceDlg::~COrvanceDlg() {
    // Destroying the window here runs the WM_DESTROY handler while the members still exist. The
    // join after it covers a dialog that has no window any more; it returns at once when the
    // thread was already joined.
    DestroyWindow();
    JoinStartThread();
}

void COrvanceDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, wnd::kBtnStartGame, m_BtnStartGame);
    DDX_Control(dx, wnd::kBtnWebSite, m_BtnWebSite);
    DDX_Control(dx, wnd::kBtnPayMoney, m_BtnPayMoney);
    DDX_Control(dx, wnd::kBtnRepair, m_BtnRepair);
    DDX_Control(dx, wnd::kBtnRegister, m_BtnRegister);
    DDX_Control(dx, wnd::kBtnFindPassword, m_BtnFindPassword);
    DDX_Control(dx, wnd::kBtnChangePassword, m_BtnChangePassword);
    DDX_Control(dx, wnd::kBtnMainWndClose, m_BtnMainWndClose);
    DDX_Control(dx, wnd::kBtnMainWndMini, m_BtnMainWndMini);
    DDX_Control(dx, wnd::kBtnContactUs, m_BtnContactUs);
    DDX_Control(dx, wnd::kBtnRecent, m_BtnRecent);
    DDX_Control(dx, wnd::kBtnFavorite, m_BtnFavorite);
    DDX_Control(dx, wnd::kBtnBBS, m_BtnBBS);
    DDX_Control(dx, wnd::kCkbWindowMode, m_CkbWindowMode);
    DDX_Control(dx, wnd::kTreeSvrList, m_TreeSvrList);
    DDX_Control(dx, wnd::kCbxSvrList, m_CbxSvrList);
    DDX_Control(dx, wnd::kCbxWndSizeList, m_CbxWndSizeList);
    DDX_Control(dx, wnd::kWebIntro, m_WebIntro);
    DDX_Control(dx, wnd::kWebRecent, m_WebRecent);
    DDX_Control(dx, wnd::kWebFavorite, m_WebFavorite);
    DDX_Control(dx, wnd::kStcCurVersion, m_StcCurVersion);
}

BOOL COrvanceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LogLine(L"QZKorvel Orvance::OnInitDialog");
    m_pParent = m_pParentWnd;
    // JoinStartThread compares against this to decide whether it has to keep the message loop
    // running while it waits.
    m_UiThread = GetCurrentThreadId();
    // The engine reaches the windows by handle only, from here on.
    m_UpdateMgr.SetMainWindow(m_hWnd);
    if (m_pParent)
        m_UpdateMgr.SetBackgroundWindow(m_pParent->m_hWnd);
    // The dialog stays hidden until the layered style, the layout and the size list are in place.
    ShowWindow(SW_HIDE);
    MakeWindowLayered(this);
    InitCtrlsLayout();
    // Posted rather than called, so the first turn comes when the message loop runs. The first
    // update below is posted for the same effect.
    PostMessage(wnd::kMsgWebViews);
    InitWindowSizeList();
    RegisterHotKeys();
    ShowWindow(SW_SHOW);
    PostMessage(kMsgStartUpdate);
    if (CWnd* intro = GetDlgItem(wnd::kWebIntro))
        intro->SetFocus();
    LogLine(L"QZKorvel Orvance::AfInitDialog");
    m_Popups.CreatePopups();
    const WindowLayout* layout = LoadedSkinLayout(wnd::kSkinMain);
    const CUIProperty* background = layout ? layout->Find("ImgBackGround") : nullptr;
    // The tree gets the background picture only when the skin places a tree and names an image; an
    // ImageID of 0 means there is none.
    if (layout && layout->Find("TreeSvrList") && background && background->ImageID != 0)
        m_TreeSvrList.SetBgImageId(background->ImageID);
    // FALSE tells the dialog manager that the focus was set here, so it does not move it to the
    // first control.
    return FALSE;
}

// Covers the two views inside the popups too, while GiveViewsTheSkinColour treats just the three
// that lie on the dialog itself.
std::array<CGdipMiniWeb*, 5> COrvanceDlg::WebViews() {
    return {&m_WebIntro, &m_WebRecent, &m_WebFavorite, &m_Popups.m_RecentPopup.m_WebShow,
            &m_Popups.m_FavoritePopup.m_WebShow};
}

void COrvanceDlg::OnWebViewsTurn() {
    // The window and its background go on the screen first: their frames were queued before this turn or
    // are queued now, and the turn comes again behind them.
    const CWnd* background = GetOwner();
    if (PresentPending() || (background && background->PresentPending())) {
        PostMessage(wnd::kMsgWebViews);
        return;
    }
    // The window and message passed here are how the start reports back, which leads to
    // OnWebEngineUp.
    m_EngineStart.Begin(GetProgramFolder(), m_hWnd, wnd::kMsgWebEngineUp);
}

void COrvanceDlg::OnWebEngineUp() {
    // The colours are set before CreateViewNow, so a view already has its page background when it
    // is made.
    GiveViewsTheSkinColour();
    OutputDebugStringW(L"web views: made\n");
    for (CGdipMiniWeb* view : WebViews())
        view->CreateViewNow();
    m_WebButtons.InitIntroView();
}

void COrvanceDlg::GiveViewsTheSkinColour() {
    // The background window's picture as the screen shows it; the dialog is transparent over it wherever it has
    // no control, so what lies behind a view is the background's pixel there.
    const CWnd* background = GetOwner();
    const gui::Bitmap* picture = background ? background->LastFrame() : nullptr;
    if (!picture)
        return;
    RECT backgroundRect{};
    background->GetWindowRect(&backgroundRect);
    for (CGdipMiniWeb* view : {&m_WebIntro, &m_WebRecent, &m_WebFavorite}) {
        if (!view->m_hWnd)
            continue;
        RECT place{};
        view->GetWindowRect(&place);
        // Samples the background at the middle of the view, converted from screen to picture
        // coordinates. A view from 100 to 300 over a background starting at 40 reads column (100 +
        // 300) / 2 - 40 = 160. A pixel of 0xFF336699 is opaque and gives the colour 0x336699.
        const gui::Argb colour = picture->Pixel((place.left + place.right) / 2 - backgroundRect.left,
                                                (place.top + place.bottom) / 2 - backgroundRect.top);
        // Only an opaque pixel is a colour to show; elsewhere the view keeps a page's white.
        if ((colour >> 24) == 0xFF)
            view->m_pageBackground = colour & 0xFFFFFF;
    }
}

void COrvanceDlg::InitCtrlsLayout() {
    LogLine(L"QZKorvel Orvance::InitCtrlsLayout");
    const std::pair<const char*, SkinControl*> controls[] = {
        {"BtnStartGame", &m_BtnStartGame},
        {"BtnWebSite", &m_BtnWebSite},
        {"BtnPayMoney", &m_BtnPayMoney},
        {"BtnRepair", &m_BtnRepair},
        {"BtnRegister", &m_BtnRegister},
        {"BtnFindPassword", &m_BtnFindPassword},
        {"BtnChangePassword", &m_BtnChangePassword},
        {"BtnMainWndClose", &m_BtnMainWndClose},
        {"BtnMainWndMini", &m_BtnMainWndMini},
        {"BtnContactUs", &m_BtnContactUs},
        {"BtnRecent", &m_BtnRecent},
        {"BtnFavorite", &m_BtnFavorite},
        {"BtnBBS", &m_BtnBBS},
        {"CkbWindowMode", &m_CkbWindowMode},
        {"TreeSvrList", &m_TreeSvrList},
        {"CbxSvrList", &m_CbxSvrList},
        {"CbxWndSizeList", &m_CbxWndSizeList},
        {"WebIntrGameWeb", &m_WebIntro},
        {"WebRecent", &m_WebRecent},
        {"WebFavorite", &m_WebFavorite},
        {"stcCurVersion", &m_StcCurVersion},
    };
    // Every control is registered under its skin name before ApplySkinLayout and MoveSkinControls
    // run, since those work through the skin's table. The names have to match the layout's
    // exactly.
    for (const auto& [uiid, control] : controls) {
        RegisterSkinControl(wnd::kSkinMain, uiid, control);
        if (control == &m_CkbWindowMode)
            m_CkbWindowMode.m_bCheckBox = true;
    }
    m_StcCurVersion.m_strText.clear();
    Invalidate();
    ApplySkinLayout(wnd::kSkinMain);
    const WindowLayout* layout = LoadedSkinLayout(wnd::kSkinMain);
    // The mark picture is optional: without a layout, an entry or an image number, slot 1 of the
    // tree's marks stays as it was.
    if (const CUIProperty* mark = layout ? layout->Find("ImgServerListMarkNew") : nullptr; mark && mark->ImageID) {
        auto image = std::make_unique<CGdiPlusBmp>();
        LoadSkinImage(image.get(), static_cast<uint32_t>(mark->ImageID));
        m_TreeSvrList.m_MarkImages[1] = std::move(image);
    }
    MoveSkinControls(wnd::kSkinMain);
    // COLORREF keeps red in the lowest byte, so 0xFFFFD8 is red D8, green FF and blue FF. The
    // position in the array is the index SetColor gets, so the order matters.
    const COLORREF treeColours[] = {0x00FF00, 0x010101, 0x00FF00, 0x010101, 0xFFFFD8, 0x6B2408, 0xB5D3DE};
    for (int i = 0; i < 7; ++i)
        m_TreeSvrList.SetColor(i, treeColours[i]);
    m_CbxSvrList.SetItemTextColor(0x000081);
    // The combo box shows only where the skin gives the tree no width and the combo box some; with
    // both or neither, it is hidden.
    if (m_TreeSvrList.GetWidth() != 0 || m_CbxSvrList.GetWidth() == 0)
        m_CbxSvrList.ShowWindow(SW_HIDE);
}

BOOL COrvanceDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void COrvanceDlg::OnBeginUpdate() {
    // The progress dialog is created once and used again by later passes. If it cannot be created,
    // the update still runs, just without it.
    if (!m_UpdatingDlg.m_hWnd && m_UpdatingDlg.Create(wnd::kTemplateUpdatingDlg, this))
        m_UpdateMgr.SetProgressWindow(m_UpdatingDlg.m_hWnd);
    // The progress dialog comes up centred over this window and starts following it; done here, on the
    // windows' own thread, before the engine starts reporting.
    if (m_UpdatingDlg.m_hWnd) {
        m_UpdatingDlg.BringWindowToTop();
        m_UpdatingDlg.CenterWindow(this);
        m_UpdatingDlg.SetTimer(wnd::kFollowTimer, wnd::kFollowTimerMs);
    }
    // A second pass (the list hot key) waits for the first one's start to finish.
    JoinStartThread();
    // Reset before the thread exists: done afterwards, it could wipe out the true that a quick
    // start has already set.
    m_StartDone = false;
    try {
        m_StartThread = std::thread(&COrvanceDlg::StartUpdate, this);
    } catch (const std::system_error& error) {
        // No thread was made, so the flag goes back to true and nothing is left waiting for a
        // start that never ran.
        m_StartDone = true;
        LogLine(L"更新线程启动失败: " + Gb18030ToWide(error.what()));
        MessageBox(m_hWnd, L"更新线程启动失败", GetTextTable()[4], MB_OK);
    }
}

// Runs on m_StartThread, not on the window's thread.
void COrvanceDlg::StartUpdate() {
    runUpdateStart();
    LogLine(L"QZKorvel Orvance::StartUpdate");
    // Set before the wake-up message, so the loop that wakes finds the condition already true.
    m_StartDone = true;
    // Wakes a loop that waits for the start (JoinStartThread).
    PostMessage(WM_NULL);
}

void COrvanceDlg::OnContinueExtraUpdate() {
    m_UpdateMgr.ContinueExtraUpdate(false);
}

// On the window's thread a bare join would leave a message sent by the start thread unanswered,
// and both would wait forever, so messages are handled until m_StartDone is set. On another
// thread, or without a window, it joins directly. A thread never started or already joined needs
// nothing.
void COrvanceDlg::JoinStartThread() {
    if (!m_StartThread.joinable())
        return;
    if (m_hWnd && GetCurrentThreadId() == m_UiThread)
        gui::RunLoopUntil([this] { return m_StartDone.load(); });
    m_StartThread.join();
}

// wParam carries both the stage and whether it succeeded; lParam is passed on unread.
void COrvanceDlg::OnStageResult(WPARAM wParam, LPARAM lParam) {
    const UpdateStage stage = StageOf(wParam);
    if (StageSucceeded(wParam))
        m_UpdateMgr.OnStageSucceeded(stage, lParam);
    else
        m_UpdateMgr.OnStageFailed(stage, lParam);
}

// Entry 4 of the text table is the title of each box; textIndex picks the message and is not
// checked against the table's size.
int COrvanceDlg::ShowBox(int textIndex) {
    return MessageBox(m_hWnd, GetTextTable()[static_cast<size_t>(textIndex)], GetTextTable()[4], MB_OK);
}

void COrvanceDlg::OnBtnStartGame() {
    if (!RunWebLoginBeforeStart(this, m_List ? m_List->m_LauncherConfig.lognurl : std::string()))
        return;
    // The index counts within list m_CurList of m_TreeList, so all three belong together. Without
    // a selection the method leaves before m_TreeList is touched.
    const std::optional<int> index = GetSelectedServer();
    if (!index) {
        ShowBox(20);
        return;
    }
    if (m_TreeList->m_ServerLists[static_cast<size_t>(m_CurList)][static_cast<size_t>(*index)].realareaid == "0") {
        ShowBox(19);
        return;
    }
    CQzRunStageRec::GetInstance().EndStage(7, 2);
    // OnQuitLauncher reads this flag: when set, it removes the version list and the DB, Font and
    // extra folders, otherwise it shows a notice.
    m_bStartRequested = 1;
    CheckOsAndStartGame(*index);
}

void COrvanceDlg::CheckOsAndStartGame(int index) {
    // An empty is64BitSystem counts as a system that is not supported, and the message box
    // appears.
    if (is64BitSystem && is64BitSystem()) {
        m_UpdateMgr.OnStartGameCommand(m_CurList, index);
        return;
    }
    MessageBox(nullptr, L"游戏程序与正在运行的系统版本不兼容。仅支持64位操作系统。", L"提示", MB_OK);
}

void COrvanceDlg::OnTreeSvrListDblClk() {
    // The notification carries no position, so the cursor's place is taken and turned into tree
    // coordinates. Only the label of an item without children starts a game, which leaves double
    // clicks on groups for opening and closing them.
    POINT point{};
    GetCursorPos(&point);
    m_TreeSvrList.ScreenToClient(&point);
    UINT flags = 0;
    const HTREEITEM item = m_TreeSvrList.HitTest(point, &flags);
    if (item && (flags & TVHT_ONITEMLABEL) && !m_TreeSvrList.ItemHasChildren(item)) {
        // Selected explicitly, because OnBtnStartGame takes its server from the selection and not
        // from the item clicked.
        m_TreeSvrList.SelectItem(item);
        OnBtnStartGame();
    }
}

void COrvanceDlg::OnBtnRepair() {
    int choice = 0;
    // The choice comes first, so cancelling it ends the command before any complaint about the
    // selection. Choice 2 opens the check report with the server's id; another confirmed choice
    // goes to the engine as a repair.
    if (GetWindowSeams().runRepairChoice(this, choice) != IDOK)
        return;
    const std::optional<int> index = GetSelectedServer();
    if (!index) {
        ShowBox(18);
        return;
    }
    const LoginSvrInfo& server = m_TreeList->m_ServerLists[static_cast<size_t>(m_CurList)][static_cast<size_t>(*index)];
    if (server.realareaid == "0") {
        ShowBox(17);
        return;
    }
    if (choice == 2) {
        m_strErrCheckArg = server.id;
        GetWindowSeams().runCheckReport(this, m_strErrCheckArg);
        return;
    }
    m_UpdateMgr.OnRepairCommand(m_CurList, *index);
}

void COrvanceDlg::OnBtnMainWndClose() {
    // The background window's own test guards SC_CLOSE only, while this button takes the kMsgQuit
    // route, so the busy flag has to be tested here as well.
    if (m_pParent && m_pParent->m_hWnd && m_pBusyFlag && m_pBusyFlag->load() != 0)
        return;
    LogLine(L"点击关闭登录器按钮");
    // Posted, so this click handler returns before the background window ends the process.
    if (m_pParent)
        m_pParent->PostMessage(kMsgQuit, 0, 1);
}

void COrvanceDlg::OnBtnMainWndMini() {
    // The background window decides between tray and taskbar and hides or minimises this dialog
    // along with itself.
    if (m_pParent)
        m_pParent->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

LRESULT COrvanceDlg::OnCtlColor() {
    // Statics and the dialog's own background are painted with the colour key, so the background window's
    // image shows through everywhere but on the controls.
    if (!m_BkBrush.GetSafeHandle())
        m_BkBrush.CreateSolidBrush(kSkinColourKey);
    return reinterpret_cast<LRESULT>(m_BkBrush.GetSafeHandle());
}

void COrvanceDlg::OnSysCommand(UINT command) {
    // The window as a whole is the background window's: close, maximise and the rest stop here. Restoring
    // reloads the window size and mode, which the game may have changed meanwhile.
    if (command == SC_RESTORE)
        LoadStartSetting();
}

void COrvanceDlg::OnMove(WPARAM wParam, LPARAM lParam) {
    // The default handling comes first; the progress dialog and the popups are then moved after
    // the window.
    CDialog::DefWindowProc(WM_MOVE, wParam, lParam);
    if (m_UpdatingDlg.m_hWnd)
        m_UpdatingDlg.FollowOwner();
    m_Popups.FollowMainWindow();
}
