#pragma once
// The installer's outermost window: a layered window showing the installer's background image with its per-pixel
// alpha, which can be dragged anywhere and carries the installer dialog exactly over itself. It ends the
// installer's modal run on 0x4C9.
#include "windows/BackgroundWnd.h"
#include "windows/InstallDlg.h"

class CInstallBgWnd : public CBackgroundWnd {
public:
    explicit CInstallBgWnd(InstallContext context);
    ~CInstallBgWnd() override;

    // Shows the dialog's next page: the dialog's window is destroyed and created again over this window.
    void NextPage();

    CInstallDlg m_InstallDlg;

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;

private:
    LRESULT OnCreate();
    LRESULT OnStopInstall(WPARAM wParam, LPARAM lParam);
};

// Registers the templates of the background window and the dialog (registering again changes nothing).
void RegisterInstallTemplates();

// Runs the installer modally; true only when it ended with OK. False when it was cancelled or closed, or its
// window could not be made (no background image in the skin).
bool RunInstallDialog(const InstallContext& context);
