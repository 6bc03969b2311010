#pragma once
// The window of the game check: a plain, resizable dialog with a status line, the scrolling report and the two
// buttons that copy the report to the clipboard and save it as a GB18030 text file. It owns the check worker,
// starts it once the window is up, appends every line the worker posts and shows the verdict. Closing it while
// the check runs stops the check first (on a thread of its own, so the window stays responsive) and closes once
// the stop is reported.
#include "diagnostics/ErrCheckMgr.h"
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/Static.h"
#include "platform/gui/window/Dialog.h"
#include "ui/GdipRichEdit.h"
#include "windows/DarkDialog.h"

#include <functional>
#include <optional>
#include <string>
#include <thread>

class CErrorCheckDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 703;
    static constexpr UINT kBtnSave = 1076;
    static constexpr UINT kReport = 1077;
    static constexpr UINT kStatus = 1078;
    static constexpr UINT kBtnCopy = 1079;
    static constexpr UINT kMsgStartCheck = WM_USER + 200; // 0x4C8, posted to itself

    explicit CErrorCheckDlg(ErrCheckContext context, CWnd* parent = nullptr);
    // Waits for the stopper thread (it has posted its last line when the window closes); the worker then stops
    // and waits for its own threads.
    ~CErrorCheckDlg() override;

    // Where the report is saved: the toolkit's save-file chooser by default; tests give their own. Nothing when
    // the player cancels.
    std::function<std::optional<std::wstring>(CWnd* parent)> chooseSavePath;

    // Members in the order of the template's data exchange.
    CButton m_BtnSave;
    CButton m_BtnCopy;
    CGdipRichEdit m_Report;
    CStatic m_Status;
    CErrCheckMgr m_Check;

    // The text shown for a verdict code (1 to 4); empty for any other code.
    static std::wstring VerdictText(int code);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

private:
    void OnStartCheck();
    void OnCheckLine(WPARAM wParam);
    void OnSaveReport();
    void OnCopyReport();
    // The window's default sizing, then the controls follow the new client size (cx by cy).
    void OnSize(UINT type, int cx, int cy);
    void LayoutControls();
    void EnableButtons(bool enable);

    std::thread m_StopThread; // runs the worker's stop; joinable once a stop was asked for
    DarkDialogColours m_Colours;
};

// Registers the dialog's template (done by RunCheckReport too; registering again changes nothing).
void RegisterErrorCheckDlgTemplate();

// Runs the game check for the server `serverId` with its report window modally over `parent`; IDCANCEL when
// it closed, -1 when it could not open.
int RunCheckReport(CWnd* parent, const std::string& serverId);
