#pragma once
// The launcher password dialog: the player types the operator's launcher password, and a worker thread sends it,
// hashed, in a signed form request to the operator's password service. An accepted password sets the success
// flag and ends the dialog; a refused one shows the service's message and leaves the dialog open; a failed
// exchange shows what went wrong and ends the dialog without the flag. One check runs at a time: OK is off
// while it runs, and closing the dialog stops the transfer and silences the worker.
#include "platform/gui/controls/Edit.h"
#include "platform/gui/window/Dialog.h"
#include "windows/DarkDialog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CVerifyDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 2000;
    static constexpr UINT kEditPassword = 2001;
    static constexpr UINT kBtnOk = 2002;
    // From the worker: the check is over and the dialog ends with IDOK, after the box of the text in lParam
    // (a payload; none when the password was accepted).
    static constexpr UINT kMsgVerifyDone = 0x84C;
    // From the worker: the password was refused; the dialog shows the service's text (lParam, a payload) and
    // OK works again.
    static constexpr UINT kMsgVerifyRefused = 0x84D;
    // Longest part of a reply that is not JSON shown to the player.
    static constexpr size_t kShownReplyChars = 300;

    explicit CVerifyDlg(CWnd* parent = nullptr);
    // Stops a running check and waits for its worker (the UI thread's messages keep flowing meanwhile).
    ~CVerifyDlg() override;

    // The form body for the password last sent: groupid, pwd, tick, sign and requestid, in that order, joined
    // with '&', not URL-encoded. Reads the group id and key from the settings and the time from m_Clock.
    std::string BuildRequest() const;

    CEdit m_EditPassword;
    std::wstring m_strPassword;
    // Set by the worker only when the service accepted the password; read by the owner after the modal run.
    std::atomic<bool> m_bSuccess{false};
    // Seconds since 1970 (UTC); tests put a fixed clock here.
    std::function<int64_t()> m_Clock;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The worker: one request and its answer. `url` and `body` are copies taken on the UI thread. It touches no
    // window: its outcome and the text of the box to show go to the dialog's thread (FinishCheck).
    void Verify(std::string url, std::string body);
    // Posts the outcome with the box's text (empty: no box) to the dialog, unless the dialog was closed.
    void FinishCheck(UINT message, std::wstring box);
    void OnVerifyDone(std::unique_ptr<std::wstring> text);
    void OnVerifyRefused(std::unique_ptr<std::wstring> text);
    // A box owned by the dialog with the text, when there is one.
    void ShowBox(const std::unique_ptr<std::wstring>& text);
    void JoinWorker();

    std::thread m_Worker;
    DarkDialogColours m_Colours;
    // Taken on the UI thread before the worker starts, for the worker's posts.
    HWND m_hDialog = nullptr;
    DWORD m_UiThread = 0;
    std::atomic<bool> m_Checking{false};
    std::atomic<bool> m_Cancelled{false};
};

// Registers the dialog's template (done by RunPasswordDialog too; registering again changes nothing).
void RegisterVerifyDlgTemplate();

// Runs the dialog modally over `parent`; true when the service accepted the password.
bool RunPasswordDialog(CWnd* parent);

// A group id that can stand in the form body as it is: letters, digits, '-', '_' and '.', not empty.
bool IsPlainGroupId(const std::string& groupId);
