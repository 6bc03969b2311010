/*
 * Runs a modal dialog that offers three ways to repair the game and hands the chosen one back to
 * the caller. RunRepairChoice registers the template, runs the dialog and reads the stored choice.
 * While the dialog starts, the controls are bound to their members, the background image sets the
 * window size, and the skin table places the controls. Each repair button stores its choice and
 * ends the dialog with IDOK, so the repair itself is left to the caller. The skin table holds raw
 * pointers to the controls from layout until WM_DESTROY.
 */
#include "windows/RepairDlg.h"

#include "core/settings/TextTable.h"
#include "ui/LayoutFile.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"
#include "windows/DialogUnits.h"

#include <utility>

namespace {

// COLORREF is laid out as 0x00BBGGRR, so this is red 255, green 162, blue 0: orange, not blue.
constexpr COLORREF kExplanationColour = 0x00A2FF;
// Explanations wrap over several lines, centred vertically.
constexpr UINT kExplanationFormat = DT_VCENTER | DT_WORDBREAK;

} // namespace

void RegisterRepairDlgTemplate() {
    if (FindDialogTemplate(CRepairDlg::kTemplateId))
        return;
    // The skin layout gives the dialog its size and every control its place; the template's are fallbacks.
    DialogTemplate repair;
    repair.style = WS_POPUP | WS_SYSMENU;
    repair.size = DialogUnitsSize(186, 90);
    repair.fontFace = L"MS Shell Dlg";
    repair.fontHeight = -11;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    repair.items = {
        {L"Button", CRepairDlg::kBtnQuickRepair, DialogUnitsRect(7, 14, 50, 14), kChild, L"快速修复"},
        {L"Button", CRepairDlg::kBtnFullRepair, DialogUnitsRect(7, 38, 50, 14), kChild, L"完整修复"},
        {L"Button", CRepairDlg::kBtnErrorCheck, DialogUnitsRect(7, 62, 50, 14), kChild, L"游戏检查"},
        {L"Button", CRepairDlg::kBtnRepairWndClose, DialogUnitsRect(166, 2, 16, 10), kChild, L"X"},
        {L"Static", CRepairDlg::kStcQuickRepair, DialogUnitsRect(62, 12, 118, 18), kChild,
         L"快速修复能快速进行检查并修复游戏。"},
        {L"Static", CRepairDlg::kStcFullRepair, DialogUnitsRect(62, 36, 118, 18), kChild,
         L"完整修复较慢,但能修复文件和服务器一致。"},
        {L"Static", CRepairDlg::kStcErrorCheck, DialogUnitsRect(62, 60, 118, 18), kChild,
         L"如果故障还存在，请使用游戏检查功能产生详细报告。"},
    };
    RegisterDialogTemplate(CRepairDlg::kTemplateId, std::move(repair));
}

CRepairDlg::CRepairDlg(CWnd* parent) : CDialog(kTemplateId, parent) {
    m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) { return OnEraseBkgnd(wParam); });
    // The names here must match those registered in LayoutCtrls; a control added there needs its
    // entry cleared here too.
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // The skin table keeps no pointers to controls whose windows are gone.
        for (const char* uiid : {"BtnRepairWndClose", "BtnQuickRepair", "BtnFullRepair", "BtnErrorCheck",
                                 "StcQuickRepair", "StcFullRepair", "StcErrorCheck"})
            RegisterSkinControl(kSkinWindow, uiid, nullptr);
        const LRESULT result = CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
        m_pBgImage.reset();
        return result;
    });
    // Enter alone chooses nothing: a repair starts only from its own button.
    m_map.OnCommand(IDOK, 0, [] {});
    // Closing goes through OnCancel, so DoModal does not return IDOK and RunRepairChoice leaves
    // the caller's choice alone.
    m_map.OnCommand(kBtnRepairWndClose, BN_CLICKED, [this] { OnCancel(); });
    m_map.OnCommand(kBtnQuickRepair, BN_CLICKED, [this] { OnBtnQuickRepair(); });
    m_map.OnCommand(kBtnFullRepair, BN_CLICKED, [this] { OnBtnFullRepair(); });
    m_map.OnCommand(kBtnErrorCheck, BN_CLICKED, [this] { OnBtnErrorCheck(); });
}

// Destroying the window here, while the members still exist, lets the WM_DESTROY handler use them;
// in the base destructor they would already be gone.
CRepairDlg::~CRepairDlg() {
    DestroyWindow();
}

void CRepairDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kStcQuickRepair, m_StcQuickRepair);
    DDX_Control(dx, kStcFullRepair, m_StcFullRepair);
    DDX_Control(dx, kStcErrorCheck, m_StcErrorCheck);
    DDX_Control(dx, kBtnRepairWndClose, m_BtnRepairWndClose);
    DDX_Control(dx, kBtnQuickRepair, m_BtnQuickRepair);
    DDX_Control(dx, kBtnFullRepair, m_BtnFullRepair);
    DDX_Control(dx, kBtnErrorCheck, m_BtnErrorCheck);
}

BOOL CRepairDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pBgImage = std::make_unique<CGdiPlusBmp>();
    const WindowLayout* layout = LoadedSkinLayout(kSkinWindow);
    const CUIProperty* background = layout ? layout->Find("ImgBackGround") : nullptr;
    // Without its image the dialog keeps the template's size and an empty background, and still works.
    if (background && background->ImageID != 0 &&
        LoadSkinImage(m_pBgImage.get(), static_cast<uint32_t>(background->ImageID))) {
        // SWP_NOMOVE keeps the top-left corner, so growing from 200 to 600 pixels wide moves the
        // centre 200 pixels right. CenterWindow therefore comes after the resize, and the
        // background is prepared at the final size.
        SetWindowPos(static_cast<HWND>(nullptr), 0, 0, m_pBgImage->Width(), m_pBgImage->Height(),
                     SWP_NOMOVE | SWP_NOZORDER);
        CenterWindow();
        PrepareBackground();
    }
    LayoutCtrls();
    return TRUE;
}

void CRepairDlg::PrepareBackground() {
    if (m_pBgImage)
        m_BgDC.Prepare(*this, *m_pBgImage);
}

LRESULT CRepairDlg::OnEraseBkgnd(WPARAM hdc) {
    return m_BgDC.Erase(*this, hdc);
}

// Controls are registered first because the two layout calls are given only the skin window's
// number. The explanations are set after them, so the colour, format and text assigned here are
// the last ones written.
void CRepairDlg::LayoutCtrls() {
    RegisterSkinControl(kSkinWindow, "BtnRepairWndClose", &m_BtnRepairWndClose);
    RegisterSkinControl(kSkinWindow, "BtnQuickRepair", &m_BtnQuickRepair);
    RegisterSkinControl(kSkinWindow, "BtnFullRepair", &m_BtnFullRepair);
    RegisterSkinControl(kSkinWindow, "BtnErrorCheck", &m_BtnErrorCheck);
    RegisterSkinControl(kSkinWindow, "StcQuickRepair", &m_StcQuickRepair);
    RegisterSkinControl(kSkinWindow, "StcFullRepair", &m_StcFullRepair);
    RegisterSkinControl(kSkinWindow, "StcErrorCheck", &m_StcErrorCheck);
    ApplySkinLayout(kSkinWindow);
    MoveSkinControls(kSkinWindow);

    const std::pair<CGdipStatic*, size_t> explanations[] = {
        {&m_StcQuickRepair, 81}, {&m_StcFullRepair, 82}, {&m_StcErrorCheck, 83}};
    for (const auto& [text, index] : explanations) {
        text->m_TextColor = kExplanationColour;
        text->m_Format = kExplanationFormat;
        text->m_strText = GetTextTable()[index];
        text->Invalidate();
    }
}

// The choice is stored before the dialog ends, because RunRepairChoice reads it once DoModal
// returns. Calling the base OnOK directly bypasses the empty IDOK handler.
void CRepairDlg::Choose(Choice choice) {
    m_nChoice = choice;
    CDialog::OnOK();
}

void CRepairDlg::OnBtnQuickRepair() {
    Choose(kQuickRepair);
}

void CRepairDlg::OnBtnFullRepair() {
    Choose(kFullRepair);
}

void CRepairDlg::OnBtnErrorCheck() {
    Choose(kErrorCheck);
}

// Writes `choice` only when the result is IDOK; otherwise the caller's value stays as it was, so
// the result must be checked first.
int RunRepairChoice(CWnd* parent, int& choice) {
    RegisterRepairDlgTemplate();
    CRepairDlg dialog(parent);
    const int result = static_cast<int>(dialog.DoModal());
    if (result == IDOK)
        choice = dialog.m_nChoice;
    return result;
}
