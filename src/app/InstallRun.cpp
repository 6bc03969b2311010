/*
 * Obtains a presenter, runs the install dialog with callbacks into the application and the
 * launcher hand-over, then resets desktop and presenter.
 */
#include "app/InstallRun.h"

#include "app/OrvanceApp.h"
#include "core/text/Logger.h"
#include "platform/gui/present/DefaultPresenter.h"
#include "platform/gui/window/Desktop.h"
#include "update/SelfUpdateHandOver.h"
#include "windows/InstallBgWnd.h"

bool RunInstaller(COrvanceApp& app) {
    const std::shared_ptr<gui::Presenter> presenter = gui::InstallDefaultPresenter();
    if (!presenter) {
        LogLine(L"安装窗口需要图形界面, 没有可用的显示: 跳过安装");
        return true;
    }
    InstallContext context;
    context.appDir = app.m_strAppDir;
    context.launcherPath = app.m_strLauncherPath;
    context.startInstalledLauncher = [](const std::wstring& running, const std::wstring& target,
                                        const std::wstring& launcherName) {
        StartNewLauncherCleanup(running, target, launcherName);
    };
    // Holds the application by reference, so the callback must not outlive it.
    context.closeInstanceMutex = [&app] { app.CloseInstanceMutex(); };
    // The result is kept so that both resets below run whether the dialog succeeded or not.
    const bool installed = RunInstallDialog(context);
    gui::SetDesktop(nullptr);
    gui::SetPresenter(nullptr);
    return installed;
}
