#pragma once
// The repair choice: a small skinned dialog (skin window 2) that the main window's repair button opens. It
// offers quick repair, full repair and the game check, each a button with its explanation beside it, and only
// records which one the player pressed; the main window acts on the choice after the modal run.
#include "platform/gui/window/Dialog.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipButton.h"
#include "ui/GdipStatic.h"
#include "ui/PreparedBackground.h"

#include <cstdint>
#include <memory>

class CRepairDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 106;
    static constexpr int kSkinWindow = 2;
    static constexpr UINT kBtnQuickRepair = 1045;
    static constexpr UINT kBtnFullRepair = 1046;
    static constexpr UINT kBtnRepairWndClose = 1047;
    static constexpr UINT kStcQuickRepair = 1048;
    static constexpr UINT kStcFullRepair = 1049;
    static constexpr UINT kBtnErrorCheck = 1050;
    static constexpr UINT kStcErrorCheck = 1051;

    // The choices m_nChoice holds after a run that ended with IDOK.
    enum Choice : int32_t { kQuickRepair = 0, kFullRepair = 1, kErrorCheck = 2 };

    explicit CRepairDlg(CWnd* parent = nullptr);
    ~CRepairDlg() override;

    CGdipStatic m_StcQuickRepair;
    CGdipStatic m_StcFullRepair;
    CGdipStatic m_StcErrorCheck;
    CGdipButton m_BtnRepairWndClose;
    CGdipButton m_BtnQuickRepair;
    CGdipButton m_BtnFullRepair;
    CGdipButton m_BtnErrorCheck;
    int32_t m_nChoice = kQuickRepair;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

private:
    void OnBtnQuickRepair();
    void OnBtnFullRepair();
    void OnBtnErrorCheck();
    void Choose(Choice choice);
    // Draws the background image at the client size into m_BgDC; nothing without an image.
    void PrepareBackground();
    LRESULT OnEraseBkgnd(WPARAM hdc);
    void LayoutCtrls();

    PreparedBackground m_BgDC;
    std::unique_ptr<CGdiPlusBmp> m_pBgImage;
};

// Registers the dialog's template (done by RunRepairChoice too; registering again changes nothing).
void RegisterRepairDlgTemplate();

// Runs the dialog modally over `parent`. IDOK with `choice` set when a choice button was pressed; IDCANCEL for
// the close button, Escape or the close command (`choice` untouched); -1 when the dialog could not open.
int RunRepairChoice(CWnd* parent, int& choice);
