#include "windows/ShowRecentDlg.h"

#include "ui/SkinImage.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/DialogUnits.h"
#include "windows/WindowIds.h"

#include <utility>

void RegisterShowRecentDlgTemplate() {
    if (FindDialogTemplate(CShowRecentDlg::kTemplateId))
        return;
    // The background image gives the pop-up its size and the skin layout places the controls; the template's
    // sizes serve when the image is missing.
    DialogTemplate popup;
    popup.style = WS_POPUP;
    popup.size = DialogUnitsSize(142, 315);
    popup.fontFace = L"宋体";
    popup.fontHeight = -12;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    popup.items = {
        {L"{8856F961-340A-11D0-A96B-00C04FD705A2}", CShowRecentDlg::kWebShow, DialogUnitsRect(4, 24, 134, 286),
         kChild, L""},
        {L"Button", CShowRecentDlg::kBtnClose, DialogUnitsRect(122, 4, 16, 14), kChild, L"X"},
    };
    RegisterDialogTemplate(CShowRecentDlg::kTemplateId, std::move(popup));
}

CShowRecentDlg::CShowRecentDlg(uint32_t backgroundImageId)
    : CDialog(kTemplateId), m_BgImageId(backgroundImageId) {
    m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) { return OnEraseBkgnd(wParam); });
    m_map.On(WM_NCHITTEST, [this](WPARAM, LPARAM) { return OnNcHitTest(); });
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // The skin table keeps no pointers to controls whose windows are gone; the other pop-up may have
        // registered its own since.
        const SkinWindowEntry* window = FindSkinWindow(kSkinWindow);
        for (int32_t i = 0; window && i < window->ctrlCount; ++i)
            if (window->firstCtrl[i].ctrl == &m_WebShow || window->firstCtrl[i].ctrl == &m_BtnClose)
                RegisterSkinControl(kSkinWindow, window->firstCtrl[i].uiid, nullptr);
        const LRESULT result = CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
        m_pBgImage.reset();
        return result;
    });
    // Enter does not hide the pop-up; the close button and Escape do (the dialog's cancel hides a modeless one).
    m_map.OnCommand(IDOK, 0, [] {});
    m_map.OnCommand(kBtnClose, BN_CLICKED, [this] { OnCancel(); });
}

CShowRecentDlg::~CShowRecentDlg() {
    DestroyWindow();
}

BOOL CShowRecentDlg::CreatePopup(CWnd* owner) {
    RegisterShowRecentDlgTemplate();
    return Create(kTemplateId, owner);
}

void CShowRecentDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kWebShow, m_WebShow);
    DDX_Control(dx, kBtnClose, m_BtnClose);
}

BOOL CShowRecentDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pBgImage = std::make_unique<CGdiPlusBmp>();
    // Without its image the pop-up keeps the template's size and paints no background; all else works.
    if (LoadSkinImage(m_pBgImage.get(), m_BgImageId)) {
        SetWindowPos(static_cast<HWND>(nullptr), 0, 0, m_pBgImage->Width(), m_pBgImage->Height(),
                     SWP_NOMOVE | SWP_NOZORDER);
        CenterWindow(m_pParentWnd);
        PrepareBackground();
    }
    RegisterSkinControl(kSkinWindow, "BtnClose", &m_BtnClose);
    RegisterSkinControl(kSkinWindow, "WebShow", &m_WebShow);
    ApplySkinLayout(kSkinWindow);
    MoveSkinControls(kSkinWindow);
    return TRUE;
}

void CShowRecentDlg::PrepareBackground() {
    if (m_pBgImage)
        m_BgDC.Prepare(*this, *m_pBgImage);
}

LRESULT CShowRecentDlg::OnEraseBkgnd(WPARAM hdc) {
    return m_BgDC.Erase(*this, hdc);
}

LRESULT CShowRecentDlg::OnNcHitTest() {
    // The whole pop-up is its caption: it drags from anywhere, its background too.
    return HTCAPTION;
}

bool CShowRecentDlg::ForwardsToOwner(UINT message) {
    return message == kMsgStartUpdate || message == wnd::kMsgIntroPage;
}

BOOL CShowRecentDlg::PreTranslateMessage(MSG* msg) {
    if (ForwardsToOwner(msg->message) && m_pParentWnd && m_pParentWnd->m_hWnd)
        m_pParentWnd->PostMessage(msg->message, msg->wParam, msg->lParam);
    return CDialog::PreTranslateMessage(msg);
}
