#pragma once
// The dialogs the main windows open that are built elsewhere (repair choice, server address, password, pop-up
// web, registration windows, check report, version box). Each is a replaceable function; the
// issue that builds a dialog installs it here once at start-up. Until then the default says in a message box
// that the window is not built yet and answers as a cancelled dialog would.
#include "platform/gui/window/Wnd.h"

#include <atomic>
#include <functional>
#include <string>

// What the registration window is opened with: the register page address with its query ("gid=",
// "subpackageid="), the identity-card flag ("1": the true-name and identity-card fields are shown and required)
// and the registration server address list; from the main window also its install-busy flag.
struct RegistrationArgs {
    std::string parameters;
    std::string needIdNo = "1";
    std::string serverAddresses;
    std::atomic<int>* installBusy = nullptr;
};

struct WindowSeams {
    // The repair choice: IDOK with `choice` 0 quick repair, 1 full repair, 2 game check; anything else cancels.
    std::function<int(CWnd* parent, int& choice)> runRepairChoice;
    // The server address dialog: IDOK when the typed address was stored for the next game starts, with a copy in
    // `address`.
    std::function<int(CWnd* parent, std::string& address)> runServerAddress;
    // The launcher password dialog: true when the service accepted the password.
    std::function<bool(CWnd* parent)> runPasswordDialog;
    // The pop-up web dialog on the ';'-separated addresses `url`: IDOK only when the page logged in (the login
    // command is then set); IDCANCEL when it was closed, by the player or by the page.
    std::function<int(CWnd* parent, const std::string& url, bool showTitle)> runPopWeb;
    // The registration windows; returns when they are closed.
    std::function<void(CWnd* parent, const RegistrationArgs& args)> runRegistration;
    // The game check of the server `serverId` with its report.
    std::function<int(CWnd* parent, const std::string& serverId)> runCheckReport;
    // The version box.
    std::function<void(CWnd* parent)> showVersionBox;
    // Ends the process at once with the code (the launcher's windows are not destroyed first), and the web
    // engine's processes with it. Tests replace it.
    std::function<void(int code)> endProcess;
};

// The installed seams; every member holds its default until replaced. Reset restores all defaults.
WindowSeams& GetWindowSeams();
void ResetWindowSeams();

// The message box of a seam whose window is not built yet.
void ShowNotBuiltYet(CWnd* parent, const std::wstring& windowName);
