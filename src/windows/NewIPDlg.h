#pragma once
// The server address dialog: a plain dialog where the player types "address:port" of a game server of their
// own choosing. OK (or Enter) stores the text as typed for the rest of the run, and every later game start of
// the run writes it in place of the chosen server's own addresses; the close box and Escape store nothing.
#include "platform/gui/controls/Edit.h"
#include "platform/gui/window/Dialog.h"
#include "windows/DarkDialog.h"

class CNewIPDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 714;
    static constexpr UINT kBtnOk = 1120;
    static constexpr UINT kEditServerAddr = 1119;

    explicit CNewIPDlg(CWnd* parent = nullptr);
    ~CNewIPDlg() override;

    CEdit m_EditServerAddr;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // Enter reaches the default button, which is OK.
    void OnOK() override { OnBtnOk(); }

private:
    void OnBtnOk();

    DarkDialogColours m_Colours;
};

// Registers the dialog's template (done by RunServerAddress too; registering again changes nothing).
void RegisterNewIPDlgTemplate();

// Runs the dialog modally over `parent`. IDOK when the player confirmed: the text is stored for the next game
// starts (an empty text clears the stored one) and `address` gets it too (GB18030). IDCANCEL when the dialog
// was closed: the stored text and `address` stay. -1 when the dialog could not open.
int RunServerAddress(CWnd* parent, std::string& address);
