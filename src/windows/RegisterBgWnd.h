#pragma once
// The registration window as the player sees it: a layered window showing the registration background image with
// its per-pixel alpha and hosting the registration form exactly over itself. Its top 200 pixels drag it; button-
// downs that reach it below that line (through see-through pixels of the form) go to the form.
#include "windows/BackgroundWnd.h"
#include "windows/RegisterWndDlg.h"
#include "windows/WindowSeams.h"

#include <atomic>
#include <string>

class CRegisterBgWnd : public CBackgroundWnd {
public:
    static constexpr UINT kTemplateId = 713;
    // The height of the band at the top that drags the window.
    static constexpr int kDragBandHeight = 200;

    explicit CRegisterBgWnd(CWnd* parent = nullptr);
    ~CRegisterBgWnd() override;

    // Set before the modal run: see CRegisterWndDlg.
    std::string m_strParam;
    std::string m_strNeedIdNo = "1";
    std::string m_strServers;
    // The launcher's install-busy flag when the main window opened this one (null otherwise): a close waits until
    // a running install of the launcher is over.
    std::atomic<int>* m_pBusyFlag = nullptr;

    CRegisterWndDlg m_RegisterDlg;

protected:
    BOOL OnInitDialog() override;
    void OnSysCommand(UINT command, LPARAM lParam) override;

private:
    LRESULT OnCreate();
    void Close(int result);
};

// Registers the background window's template and the form's (registering again changes nothing).
void RegisterRegistrationTemplates();

// Runs the registration window modally over `parent` (may be null) with the texts and busy flag of `args`; returns
// when it is closed.
void RunRegistrationWindow(CWnd* parent, const RegistrationArgs& args);
