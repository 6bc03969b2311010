/*
 * Drives the installer's dialog through its pages until a target folder is settled and the install
 * jobs can take over. The constructor picks the folders to offer and ties messages and buttons to
 * handlers; ShowPage hides the page controls and lets one BuildPage method register, lay out and
 * fill those of the page m_nPage names. Page changes are asked of the parent background window,
 * not made here. A folder that already holds the web engine goes straight to FinishInstall;
 * otherwise page 3 posts kMsgPrepareInstall to start the jobs, whose progress returns as posted
 * kMsgProgress messages.
 */
#include "windows/InstallDlg.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/SystemUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Sync.h"
#include "ui/LayeredWindow.h"
#include "ui/MsgBox.h"
#include "ui/SkinTables.h"
#include "windows/FolderChooser.h"
#include "windows/InstallBgWnd.h"
#include "windows/InstallFolders.h"

#include <fmt/xchar.h>

using namespace install;

namespace {

// COLORREF keeps red in the low byte, so 0x668BB1 is red 0xB1, green 0x8B and blue 0x66.
constexpr COLORREF kPage1TextColour = 0x668BB1;
constexpr COLORREF kFolderTextColour = 0xB3E3FF;
// The folder box is dark like the page around it, so its light text reads (the box cannot be see-through: a
// colour-key hole would pass the clicks meant for it to the background window).
constexpr COLORREF kFolderBoxColour = RGB(24, 28, 40);
constexpr int kStaticFontHeight = 14;
// 10.5 points in twips at 96 pixels per inch.
constexpr LONG kFolderTextTwips = 20160 / 96;

void SetStaticText(CGdipStatic& text, const std::wstring& value) {
    text.m_strText = value;
    text.SetWindowText(value);
    text.Invalidate();
}

void ShowControls(std::initializer_list<CWnd*> controls) {
    for (CWnd* control : controls)
        control->ShowWindow(SW_SHOW);
}

// A font's size is fixed when it is created, so the existing font object is dropped along with the
// height change.
void UseFontHeight14(CGdipStatic& text) {
    text.m_FontHeight = kStaticFontHeight;
    text.m_Font.DeleteObject();
}

} // namespace

const CUpdateSetting& InstallSettings() {
    static const CUpdateSetting defaults;
    const CUpdateSetting* loaded = GetUpdateSetting();
    return loaded ? *loaded : defaults;
}

CInstallDlg::CInstallDlg(InstallContext context)
    : CDialog(kTemplateDlg), m_DLMgr("InstallDLMgr"), m_Context(std::move(context)) {
    const CUpdateSetting& settings = InstallSettings();
    m_strDefaultDir = DefaultInstallFolder(Gb18030ToWide(settings.m_strShortCutName));
    // Every normal run remembers its program folder: a launcher installed before is offered again.
    const std::wstring remembered = LoadDirDialogFolder(ChooseGameDirValueName(Gb18030ToWide(settings.m_strGroupID)));
    // A remembered folder counts only while it still exists; one deleted since gives way to the
    // default.
    m_strChosenDir = !remembered.empty() && IsDirectory(remembered) ? remembered : m_strDefaultDir;
    m_strSelSaveDir = m_Context.appDir;

    // The dialog's background (and its statics') is the colour key: the background window's image shows through.
    const auto keyBrush = [this](WPARAM, LPARAM) -> LRESULT {
        // Made on the first request and kept in the member, because the returned handle is still
        // used for painting after the handler returns.
        if (!m_brushBg.m_hObject)
            m_brushBg.CreateSolidBrush(kSkinColourKey);
        return reinterpret_cast<LRESULT>(m_brushBg.m_hObject);
    };
    m_map.On(WM_CTLCOLORDLG, keyBrush);
    m_map.On(WM_CTLCOLORSTATIC, keyBrush);
    m_map.On(WM_SYSCOMMAND, [](WPARAM, LPARAM) -> LRESULT { return 0; });
    m_map.On(kMsgJobResult, [this](WPARAM wParam, LPARAM lParam) { return OnJobResult(wParam, lParam); });
    m_map.On(kMsgPrepareInstall, [this](WPARAM, LPARAM) { return OnPrepareInstall(); });
    m_map.On(kMsgProgress, [this](WPARAM wParam, LPARAM lParam) { return OnProgressMessage(wParam, lParam); });
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // The skin table keeps no pointers to controls whose windows are gone.
        for (int page : {kSkinPage1, kSkinPage2, kSkinPage3})
            for (const char* uiid :
                 {"LineImg", "BtnInstallWndMini", "BtnInstallWndClose", "BtnOnekeyInstall", "BtnCustomInstall",
                  "StcOneKeyInstall", "StcCustomInstall", "StcOneKeyInstallDir", "EdtSelSaveDir", "StcSelSaveDir",
                  "BtnSelSaveDir", "BtnNext", "PrgLoading", "StcLoading", "BtnCancel"})
                RegisterSkinControl(page, uiid, nullptr);
        return CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
    });
    // Enter and Escape end nothing: only the page's own buttons act.
    m_map.OnCommand(IDOK, 0, [] {});
    m_map.OnCommand(IDCANCEL, 0, [] {});
    m_map.OnCommand(kBtnOnekeyInstall, BN_CLICKED, [this] { OnBtnOnekeyInstall(); });
    m_map.OnCommand(kBtnCustomInstall, BN_CLICKED, [this] { OnBtnCustomInstall(); });
    m_map.OnCommand(kBtnSelSaveDir, BN_CLICKED, [this] { OnBtnSelSaveDir(); });
    m_map.OnCommand(kBtnNext, BN_CLICKED, [this] { OnBtnNext(); });
    m_map.OnCommand(kBtnCancel, BN_CLICKED, [this] { OnBtnCancel(); });
    m_map.OnCommand(kBtnClose, BN_CLICKED, [this] { OnBtnInstallWndClose(); });
    m_map.OnCommand(kBtnMini, BN_CLICKED, [this] { OnBtnInstallWndMini(); });
}

// The window goes before the members do, so the WM_DESTROY handler and the attached controls still
// find them whole.
CInstallDlg::~CInstallDlg() {
    DestroyWindow();
}

void CInstallDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kStcLine, m_StcLine);
    DDX_Control(dx, kBtnMini, m_BtnMini);
    DDX_Control(dx, kBtnClose, m_BtnClose);
    DDX_Control(dx, kBtnOnekeyInstall, m_BtnOnekeyInstall);
    DDX_Control(dx, kBtnCustomInstall, m_BtnCustomInstall);
    DDX_Control(dx, kStcOneKeyInstall, m_StcOneKeyInstall);
    DDX_Control(dx, kStcCustomInstall, m_StcCustomInstall);
    DDX_Control(dx, kStcOneKeyInstallDir, m_StcOneKeyInstallDir);
    DDX_Control(dx, kEdtSelSaveDir, m_EdtSelSaveDir);
    DDX_Control(dx, kStcSelSaveDir, m_StcSelSaveDir);
    DDX_Control(dx, kBtnSelSaveDir, m_BtnSelSaveDir);
    DDX_Control(dx, kBtnNext, m_BtnNext);
    DDX_Control(dx, kPrgLoading, m_PrgLoading);
    DDX_Control(dx, kStcLoading, m_StcLoading);
    DDX_Control(dx, kBtnCancel, m_BtnCancel);
}

// The window stays hidden until the first page is laid out, so unplaced controls are not seen.
// Focus comes last because the first tab stop depends on which controls are shown.
BOOL CInstallDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowWindow(SW_HIDE);
    MakeWindowLayered(this);
    ShowPage();
    ShowWindow(SW_SHOW);
    FocusFirstTabStop();
    return TRUE;
}

// m_nPage must already name the new page. Focus is set anew because the control that had it may be
// hidden with the old page.
void CInstallDlg::ShowNextPage() {
    ShowPage();
    Invalidate();
    FocusFirstTabStop();
}

void CInstallDlg::FocusFirstTabStop() {
    GotoDlgCtrl(GetNextDlgTabItem(nullptr));
}

void CInstallDlg::ShowPage() {
    LogLine(fmt::format(L"安装窗口显示页面 {}", m_nPage));
    // The loop relies on the page controls having consecutive ids, 1056 to 1067. The line image
    // and the caption buttons, 1053 to 1055, lie below the range and stay shown; a page control
    // given an id outside it would remain visible on the other pages.
    for (UINT id = kBtnOnekeyInstall; id <= kBtnCancel; ++id)
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_HIDE);
    RegisterSkinControl(m_nPage, "LineImg", &m_StcLine);
    RegisterSkinControl(m_nPage, "BtnInstallWndMini", &m_BtnMini);
    RegisterSkinControl(m_nPage, "BtnInstallWndClose", &m_BtnClose);
    if (m_nPage == kSkinPage1)
        BuildPage1();
    else if (m_nPage == kSkinPage2)
        BuildPage2();
    else if (m_nPage == kSkinPage3)
        BuildPage3();
}

// Registration comes before the two layout calls: they get only the page number and have to find
// the controls through the skin table.
void CInstallDlg::BuildPage1() {
    ShowControls({&m_BtnOnekeyInstall, &m_BtnCustomInstall, &m_StcOneKeyInstall, &m_StcCustomInstall});
    RegisterSkinControl(kSkinPage1, "BtnOnekeyInstall", &m_BtnOnekeyInstall);
    RegisterSkinControl(kSkinPage1, "BtnCustomInstall", &m_BtnCustomInstall);
    RegisterSkinControl(kSkinPage1, "StcOneKeyInstall", &m_StcOneKeyInstall);
    RegisterSkinControl(kSkinPage1, "StcCustomInstall", &m_StcCustomInstall);
    // Registered but left hidden: the folder appears in brackets in the one-key text instead.
    RegisterSkinControl(kSkinPage1, "StcOneKeyInstallDir", &m_StcOneKeyInstallDir);
    ApplySkinLayout(kSkinPage1);
    MoveSkinControls(kSkinPage1);
    for (CGdipStatic* text : {&m_StcOneKeyInstall, &m_StcCustomInstall}) {
        text->m_TextColor = kPage1TextColour;
        UseFontHeight14(*text);
        // A long install folder wraps onto a second line instead of running past the text's edges.
        text->m_Format = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
    }
    SetStaticText(m_StcOneKeyInstall, fmt::format(L"{}({})", GetTextTable()[74], m_strChosenDir));
    SetStaticText(m_StcCustomInstall, GetTextTable()[75]);
}

void CInstallDlg::BuildPage2() {
    ShowControls({&m_EdtSelSaveDir, &m_StcSelSaveDir, &m_BtnSelSaveDir, &m_BtnNext});
    RegisterSkinControl(kSkinPage2, "StcSelSaveDir", &m_StcSelSaveDir);
    RegisterSkinControl(kSkinPage2, "EdtSelSaveDir", &m_EdtSelSaveDir);
    RegisterSkinControl(kSkinPage2, "BtnSelSaveDir", &m_BtnSelSaveDir);
    RegisterSkinControl(kSkinPage2, "BtnNext", &m_BtnNext);
    ApplySkinLayout(kSkinPage2);
    MoveSkinControls(kSkinPage2);
    CHARFORMAT2 format;
    // CFM_BOLD in the mask with dwEffects 0 switches bold off; without the mask bit the effect
    // would be left as it was.
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD;
    format.dwEffects = 0;
    format.yHeight = kFolderTextTwips;
    format.crTextColor = kFolderTextColour;
    std::wcsncpy(format.szFaceName, L"宋体", 31);
    m_EdtSelSaveDir.SetDefaultCharFormat(format);
    m_EdtSelSaveDir.SetBackgroundColor(FALSE, kFolderBoxColour);
    SetFolderText(m_strSelSaveDir);
    UseFontHeight14(m_StcSelSaveDir);
    SetStaticText(m_StcSelSaveDir, GetTextTable()[77]);
}

void CInstallDlg::BuildPage3() {
    ShowControls({&m_PrgLoading, &m_StcLoading, &m_BtnCancel});
    RegisterSkinControl(kSkinPage3, "BtnCancel", &m_BtnCancel);
    RegisterSkinControl(kSkinPage3, "StcLoading", &m_StcLoading);
    RegisterSkinControl(kSkinPage3, "PrgLoading", &m_PrgLoading);
    m_PrgLoading.SetUseLayoutSize(true);
    ApplySkinLayout(kSkinPage3);
    MoveSkinControls(kSkinPage3);
    OnProgressMessage(kBarPosition, 0);
    UseFontHeight14(m_StcLoading);
    SetStaticText(m_StcLoading, GetTextTable()[78]);
    // Posted, not called, so that the page is finished before the jobs begin. Each build of this
    // page starts the jobs, so it must be built once per installation.
    PostMessage(kMsgPrepareInstall);
}

void CInstallDlg::SetFolderText(const std::wstring& folder) {
    m_EdtSelSaveDir.SetWindowText(L"");
    m_EdtSelSaveDir.SetWindowText(folder);
    m_EdtSelSaveDir.SetSel(-1, -1);
    // Scrolling by the whole line count reaches at least the last line, which keeps the end of a
    // long folder in view.
    if (m_EdtSelSaveDir.m_bAutoScroll)
        m_EdtSelSaveDir.LineScroll(m_EdtSelSaveDir.GetLineCount());
}

void CInstallDlg::NextPage() {
    if (auto* background = dynamic_cast<CInstallBgWnd*>(m_pParentWnd))
        background->NextPage();
}

void CInstallDlg::OnBtnCustomInstall() {
    NextPage();
}

void CInstallDlg::SetStatus(const std::wstring& text) {
    LogLine(text);
    platform::PostWithPayload(m_hWnd, kMsgProgress, kStatusText, std::make_unique<std::wstring>(text));
}

void CInstallDlg::OnBtnOnekeyInstall() {
    // The folder page counts as passed, so the step NextPage takes from here leads to the progress
    // page.
    m_nPage = kSkinPage2;
    m_strInstallDir = m_strChosenDir;
    if (FindWebEngineDll(m_strInstallDir))
        FinishInstall();
    else
        NextPage();
}

void CInstallDlg::OnBtnSelSaveDir() {
    CDirDialog chooser;
    chooser.m_strValueName = kSelectGameDirValue;
    chooser.m_strInitDir = m_strSelSaveDir;
    chooser.m_strTitle = L"请选择游戏下载目录,下载完后将安装到此目录";
    // While the chooser runs, this page's buttons do nothing.
    auto enable = [this](bool on) {
        m_BtnMini.SetEnabled(on);
        m_BtnClose.SetEnabled(on);
        for (CGdipButton* button : {&m_BtnSelSaveDir, &m_BtnNext}) {
            button->m_bGrey = !on;
            button->EnableWindow(on ? TRUE : FALSE);
            button->Invalidate();
        }
    };
    enable(false);
    if (chooser.DoModal(m_hWnd)) {
        m_strSelSaveDir = chooser.m_strResultDir;
        SetFolderText(m_strSelSaveDir);
    }
    // The chooser runs its own message loop, during which this window may be destroyed; its
    // buttons are then left alone.
    if (m_hWnd)
        enable(true);
}

void CInstallDlg::OnBtnNext() {
    m_strInstallDir = m_EdtSelSaveDir.GetWindowText();
    // Checked before the path is made absolute: the typed text is what the player must correct.
    if (!IsValidInstallFolderName(m_strInstallDir)) {
        ShowMsgBox(this, L"目录名不合法！", true);
        return;
    }
    // An empty text stands for the program folder.
    GetFullPath(m_strInstallDir, m_Context.appDir);
    if (FindWebEngineDll(m_strInstallDir))
        FinishInstall();
    else
        NextPage();
}

void CInstallDlg::OnBtnCancel() {
    // The name stands in Chinese title marks, not in ASCII angle brackets.
    if (ShowMsgBox(this, L"您确定退出《微端》吗？", true) != IDOK)
        return;
    StopDownloads();
    // wParam 0 asks the background to minimise first and lParam 0 ends without OK. Posting lets
    // this handler return before the background acts.
    if (m_pParentWnd)
        m_pParentWnd->PostMessage(kMsgStopInstall, 0, 0);
}

// The same ending as cancel but without the question. It can come before any download has started,
// which StopDownloads allows for.
void CInstallDlg::OnBtnInstallWndClose() {
    StopDownloads();
    if (m_pParentWnd)
        m_pParentWnd->PostMessage(kMsgStopInstall, 0, 0);
}

void CInstallDlg::OnBtnInstallWndMini() {
    if (m_pParentWnd)
        m_pParentWnd->PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CInstallDlg::StopDownloads() {
    // The transfer is cancelled first so that the thread is free to reach the stop message.
    m_DLMgr.DeleteAttachedObjects();
    const DWORD thread = m_DLMgr.GetThreadId();
    const HANDLE handle = m_DLMgr.GetThreadHandle();
    if (thread != 0 && handle != nullptr) {
        PostThreadMessage(thread, DLMgr::kMsgStop, 0, 0);
        // This blocks the dialog's thread for up to 5000 ms. The download callbacks only post to
        // the dialog, so they do not wait for this thread in turn.
        if (WaitForSingleObject(handle, kStopWaitMs) != WAIT_OBJECT_0) {
            LogLine(L"下载队列没有及时结束, 留给析构处理");
            return;
        }
    }
    m_DLMgr.StopThread();
}

LRESULT CInstallDlg::OnProgressMessage(WPARAM wParam, LPARAM lParam) {
    // Only the bar values fit in 32 bits. The status text's lParam is a payload and must be taken
    // from the full lParam below, never from this value.
    const auto value = static_cast<int32_t>(lParam);
    switch (wParam) {
    case kBarBounds:
        // The range always includes 0: 5000 gives 0 to 5000, and -10 gives -10 to 0. No repaint is
        // asked for here, as the senders follow with a position.
        m_PrgLoading.m_Lower = std::min(value, 0);
        m_PrgLoading.m_Upper = std::max(value, 0);
        break;
    case kBarPosition:
        // A position outside the range falls back to the lower end: with 0 to 5000, 6000 shows as
        // 0. The bounds must therefore arrive before the positions.
        m_PrgLoading.m_Pos =
            m_PrgLoading.m_Lower <= value && value <= m_PrgLoading.m_Upper ? value : m_PrgLoading.m_Lower;
        if (m_PrgLoading.m_hWnd)
            m_PrgLoading.Invalidate();
        break;
    case kStatusText:
        if (std::unique_ptr<std::wstring> text = platform::TakePayload<std::wstring>(static_cast<uintptr_t>(lParam)))
            SetStaticText(m_StcLoading, *text);
        break;
    default:
        break;
    }
    return 0;
}
