#pragma once
// The places where the start-up hands over to parts that live elsewhere: the self-update hand-over of the
// update engine, the package reader, the windows and the installer. Each is a replaceable function with a
// default that does the least the start-up needs today; whoever provides the real part installs it here (once,
// before InitInstance runs). Tests install their own.
#include <functional>
#include <string>

class COrvanceApp;

struct AppSeams {
    // Replace switch: the new launcher copies itself over the old one (launcherName, the resume switch's text
    // to start it with, the rest of the argument text). The process ends afterwards.
    // Default: logs that the hand-over is not available and does nothing.
    std::function<void(const std::wstring& launcherName, const std::wstring& resumeSwitch, const std::wstring& rest)>
        replaceOldLauncher;
    // Clean-up switch: removes the temporary launcher copy the replace step left (launcherName, rest). The normal
    // run follows. Default: logs that the hand-over is not available and does nothing.
    std::function<void(const std::wstring& launcherName, const std::wstring& rest)> deleteTempLauncher;
    // Resume switch: the launcher that a replace step started. Default: skip the launcher check and take the
    // login command back from the login-command variable the earlier run left.
    std::function<void(COrvanceApp& app)> resumeAfterUpdate;
    // Unpacks the mini-client package into the folder; true on success, else false with the reason in `error`.
    // The real reader checks the package digest and keeps every entry inside the folder before it writes.
    // Default: the package reader is not available: false, nothing written.
    std::function<bool(const std::wstring& package, const std::wstring& folder, std::wstring& error)> extractMiniClient;
    // The first-run installer window; true when it ended with OK. Default: the installer's windows (InstallRun.h);
    // without a display it logs so and returns true, so that the normal run goes on.
    std::function<bool(COrvanceApp& app)> runInstallDialog;
    // The registration window (with the register address, the identity-number flag and the registration
    // server list read from "Resource3D/Setting/ServerList.xml"); returns when it is closed. Default: the window on
    // the X server of DISPLAY; without one, says so on standard error and in the log.
    std::function<void(COrvanceApp& app, const std::string& registerUrl, const std::string& needIdNo,
                       const std::string& serverAddresses)>
        registerWindow;
    // The normal run's outermost window: runs until the launcher is done. Default: the launcher's windows on the
    // X server of DISPLAY (WindowedRun.h); without one, one line saying so and the command-line run
    // (CommandLineRun.h), which fetches and prints the server list.
    std::function<void(COrvanceApp& app)> normalRun;
};

// The installed seams; every member holds its default until replaced. Reset restores all defaults.
AppSeams& GetAppSeams();
void ResetAppSeams();
