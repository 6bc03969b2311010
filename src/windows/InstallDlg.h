#pragma once
// The installer's dialog: a caption-less layered dialog over the installer's background window that shows one
// of three pages (skin windows 3, 4 and 5): the choice between one-key installation and a folder of one's own,
// the folder entry with the folder chooser, and the installation's progress with its status line. A page change
// keeps the dialog's window and lays the next page out in it (no window is unmapped and mapped again on the
// desktop); the controls of the other pages are hidden. The work behind page 3
// (folders, the web engine download and unpacking, shortcuts, the launcher's move into the install folder) lives
// in InstallJobs.cpp.
#include "net/DLMgr.h"
#include "platform/gui/window/Dialog.h"
#include "ui/GdipButton.h"
#include "ui/GdipProgress.h"
#include "ui/GdipRichEdit.h"
#include "ui/GdipStatic.h"

#include <functional>
#include <list>
#include <string>

class CUpdateSetting;

// What the installer takes from the application.
struct InstallContext {
    std::wstring appDir;       // the program folder, without a trailing '/'
    std::wstring launcherPath; // the running launcher's file
    // Starts the launcher copied to `target` in its clean-up mode: it waits for this process to end and deletes
    // `running`, then goes on with a normal run. Default: the update engine's hand-over start.
    std::function<void(const std::wstring& running, const std::wstring& target, const std::wstring& launcherName)>
        startInstalledLauncher;
    // Gives up the single-instance lock before the copy starts (may be empty).
    std::function<void()> closeInstanceMutex;
};

namespace install {
constexpr UINT kTemplateDlg = 105;
constexpr UINT kTemplateBgWnd = 107;
constexpr int kSkinPage1 = 3;
constexpr int kSkinPage2 = 4;
constexpr int kSkinPage3 = 5;
// Private messages (all posted).
constexpr UINT kMsgStopInstall = 0x4C9;    // to the background: wParam 0 minimise first; lParam != 0 end with OK
constexpr UINT kMsgJobResult = 0x4FE;      // wParam stage << 16 | success; lParam a TaskInfoD payload
constexpr UINT kMsgPrepareInstall = 0x504; // page 3 is up: start the jobs
constexpr UINT kMsgProgress = 0x506;       // wParam kBarBounds / kBarPosition / kStatusText
constexpr WPARAM kBarBounds = 1;
constexpr WPARAM kBarPosition = 2;
constexpr WPARAM kStatusText = 3; // lParam a std::wstring payload
// Tag of a required file whose end is reported to the dialog: high half 6, low half 3.
constexpr int kRequiredFileTag = (6 << 16) | 3;
// How long a cancel waits for the download queue's thread before it leaves it to the destructor.
constexpr unsigned kStopWaitMs = 5000;
} // namespace install

class CInstallDlg : public CDialog {
public:
    static constexpr UINT kStcLine = 1053;
    static constexpr UINT kBtnMini = 1054;
    static constexpr UINT kBtnClose = 1055;
    static constexpr UINT kBtnOnekeyInstall = 1056;
    static constexpr UINT kBtnCustomInstall = 1057;
    static constexpr UINT kStcOneKeyInstall = 1058;
    static constexpr UINT kStcCustomInstall = 1059;
    static constexpr UINT kStcOneKeyInstallDir = 1060;
    static constexpr UINT kEdtSelSaveDir = 1061;
    static constexpr UINT kStcSelSaveDir = 1062;
    static constexpr UINT kBtnSelSaveDir = 1063;
    static constexpr UINT kBtnNext = 1064;
    static constexpr UINT kPrgLoading = 1065;
    static constexpr UINT kStcLoading = 1066;
    static constexpr UINT kBtnCancel = 1067;

    // Works out the default and the remembered folders (from the loaded settings).
    explicit CInstallDlg(InstallContext context);
    ~CInstallDlg() override;

    // Logs the text and shows it in page 3's status line (posted, so any thread may call it).
    void SetStatus(const std::wstring& text);
    // Cancels the queue's transfer, asks its thread to end and waits for it at most install::kStopWaitMs; a
    // thread that has not ended by then is left to the queue's destructor.
    void StopDownloads();

    // The jobs of page 3 (InstallJobs.cpp).
    LRESULT OnPrepareInstall();
    void DownloadWebEngine();
    void DownloadRequiredFiles(bool retry);
    LRESULT OnJobResult(WPARAM wParam, LPARAM lParam);
    // Checks the downloaded package's digest, unpacks "node.dll", checks it is a loadable library and puts it
    // into the install folder. False (with m_strLastError) when any step fails.
    bool UnpackWebEngine(const TaskInfoD& task);
    void CreateShortcuts();
    // 1 when the launcher already runs from the install folder; 0 when it could not be copied there. After a
    // successful copy the copy is started and the process ends (it returns 1 only when the process end is a
    // test's stand-in).
    int RelaunchFromGameDir();
    // The common ending: shortcuts, the launcher's move, then 0x4C9 (1, result) to the background window.
    void FinishInstall();

    DLMgr m_DLMgr;
    std::wstring m_strInstallDir;
    std::wstring m_strDefaultDir;
    std::wstring m_strChosenDir;
    std::wstring m_strSelSaveDir;
    std::wstring m_strTempDir;
    std::list<TaskInfoD> m_RequiredFiles;
    TaskInfoD m_CurTask;
    int m_nPage = install::kSkinPage1;
    // Why the last mirror of the current file failed (a download result, a digest or library check).
    std::wstring m_strLastError;

    CGdipStatic m_StcLine;
    CGdipButton m_BtnMini;
    CGdipButton m_BtnClose;
    CGdipButton m_BtnOnekeyInstall;
    CGdipButton m_BtnCustomInstall;
    CGdipStatic m_StcOneKeyInstall;
    CGdipStatic m_StcCustomInstall;
    CGdipStatic m_StcOneKeyInstallDir;
    CGdipRichEdit m_EdtSelSaveDir;
    CGdipStatic m_StcSelSaveDir;
    CGdipButton m_BtnSelSaveDir;
    CGdipButton m_BtnNext;
    CGdipProgress m_PrgLoading;
    CGdipStatic m_StcLoading;
    CGdipButton m_BtnCancel;

    const InstallContext& Context() const { return m_Context; }
    // Builds the page m_nPage names in the dialog's window.
    void ShowNextPage();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

private:
    void ShowPage();
    // Gives the keyboard to the page's first shown control with a tab stop, as a dialog does when it comes up.
    void FocusFirstTabStop();
    void BuildPage1();
    void BuildPage2();
    void BuildPage3();
    void SetFolderText(const std::wstring& folder);
    void NextPage();
    void OnBtnOnekeyInstall();
    void OnBtnCustomInstall();
    void OnBtnSelSaveDir();
    void OnBtnNext();
    void OnBtnCancel();
    void OnBtnInstallWndClose();
    void OnBtnInstallWndMini();
    LRESULT OnProgressMessage(WPARAM wParam, LPARAM lParam);
    // The web engine download task's callbacks run on the queue's thread and only post to `dialog`.
    TaskInfoD MakeWebEngineTask(HWND dialog);
    // The task's size-known and finished notices: the bar's bounds, a failure's status line and the end of a
    // required file (0x4FE with a copy of the task).
    static void OnWebEngineNotify(HWND dialog, NotifyD& notification, TaskInfoD& task);
    // Every 100 ms while the task runs: the bar's position.
    static void OnWebEngineProgress(HWND dialog, DownloadAgent& agent);

    InstallContext m_Context;
    CBrush m_brushBg;
};

// The settings the installer reads: the loaded ones, else the built-in defaults.
const CUpdateSetting& InstallSettings();
