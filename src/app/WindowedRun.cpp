/*
 * Runs the launcher with windows from start to shutdown on the calling thread. After the presenter
 * is installed, the app's settings are copied into the shared launcher state, the background
 * window runs as a modal loop, and the teardown follows in an order that takes away the users of a
 * thing before the thing itself. A missing presenter ends the run before any of this is set up.
 */
#include "app/WindowedRun.h"

#include "app/OrvanceApp.h"
#include "core/system/SingleInstance.h"
#include "core/text/Logger.h"
#include "net/HttpClientOptions.h"
#include "net/HttpDownloadMgr.h"
#include "platform/gui/present/DefaultPresenter.h"
#include "platform/gui/window/Desktop.h"
#include "platform/msg/Window.h"
#include "platform/os/Activation.h"
#include "ui/MsgBoxPresenter.h"
#include "update/LauncherAppState.h"
#include "windows/MainBgWnd.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"
#include "windows/WindowTemplates.h"

bool RunWindowed(COrvanceApp& app) {
    const std::shared_ptr<gui::Presenter> presenter = gui::InstallDefaultPresenter();
    if (!presenter)
        return false;
    LogLine(L"窗口模式启动");
    RegisterLauncherWindowTemplates();
    SetupHttpDownloadOptions(0);

    LauncherAppState& state = GetLauncherAppState();
    state.launcherPath = app.m_strLauncherPath;
    state.launcherFileName = app.m_strLauncherName;
    state.skipSelfUpdate = app.m_bSkipLauncherCheck ? 1 : 0;
    state.keepDownloadTemp = app.m_bKeepWorkFiles ? 1 : 0;
    state.loginCommand = app.m_strLoginCmd;
    // Holds the app by reference, so the app must still exist whenever the shared state calls
    // this.
    state.closeInstanceMutex = [&app] { app.CloseInstanceMutex(); };
    // The hand-over to a new launcher ends this one as its windows end it.
    state.exitProcess = [](int code) { GetWindowSeams().endProcess(code); };

    // Declared before the window because the window's callback writes to it by reference; locals
    // are destroyed in reverse order, so it outlives the window.
    std::shared_ptr<platform::MessageBoxPresenter> previousBoxes;
    CMainBgWnd background;
    background.onCreated = [&previousBoxes](CMainBgWnd& window) {
        previousBoxes = InstallSkinnedMessageBoxes(window.m_hWnd);
        // Another start in this client folder brings this launcher to the front.
        // The window is looked up on its own thread; the call does nothing once it is gone.
        const HWND hwnd = window.m_hWnd;
        platform::StartActivationListener(GetInstanceKey(), [hwnd, &window](uint32_t startTime) {
            platform::CallOnWindowThread(hwnd, [&window, startTime] {
                const auto bringToFront = [&window] { window.BringToFront(); };
                // With a desktop, the desktop gets the start time and decides how to use the
                // callback; without one, the window is raised directly.
                if (const auto desktop = gui::GetDesktop())
                    desktop->ShowForAnotherStart(startTime, bringToFront);
                else
                    bringToFront();
            });
        });
    };
    LogLineDefault(L"QZKorvel BfDoModal(windows)");
    background.DoModal();
    // The listener's callback refers to the background window, so it is stopped while that window
    // object still exists.
    platform::StopActivationListener();
    // Still null when the window was never created, and then there is no presenter to put back.
    if (previousBoxes)
        platform::SetMessageBoxPresenter(previousBoxes);
    GetHttpDownloadMgr().Stop(5000);
    gui::SetDesktop(nullptr);
    gui::SetPresenter(nullptr);
    return true;
}
