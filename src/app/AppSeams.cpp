#include "app/AppSeams.h"

#include "app/CommandLineRun.h"
#include "app/Environment.h"
#include "app/InstallRun.h"
#include "app/OrvanceApp.h"
#include "app/RegisterWindowRun.h"
#include "app/WindowedRun.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "update/LauncherAppState.h"
#include "update/SelfUpdateHandOver.h"
#include "update/formats/PatchLastError.h"
#include "update/formats/PatchPackFile.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The hand-over command of a replace or clean-up switch: the argument text after the switch holds the process id
// and then the path (which may hold blanks). A text without both is no command (logged by the parser).
HandOverCommand HandOverArguments(const std::wstring& switchText, const std::wstring& rest) {
    const size_t blank = rest.find(L' ');
    const std::wstring id = rest.substr(0, blank);
    const std::wstring path = blank == std::wstring::npos ? std::wstring() : rest.substr(blank + 1);
    return ParseHandOverCommand({switchText, id, path});
}

AppSeams Defaults() {
    AppSeams seams;
    seams.replaceOldLauncher = [](const std::wstring& launcherName, const std::wstring&, const std::wstring& rest) {
        RunHandOverCommand(HandOverArguments(ReplaceSwitchText(), rest), launcherName);
    };
    seams.deleteTempLauncher = [](const std::wstring& launcherName, const std::wstring& rest) {
        RunHandOverCommand(HandOverArguments(CleanupSwitchText(), rest), launcherName);
    };
    seams.resumeAfterUpdate = [](COrvanceApp& app) {
        // The copy that replaced the old launcher: no launcher check this run, the login command the old run
        // left in the environment, and the temporary copy in DownloadTemp (named like this program) removed.
        GetLauncherAppState().keepDownloadTemp = app.m_bKeepWorkFiles ? 1 : 0;
        HandOverCommand resume;
        resume.mode = HandOverMode::Resume;
        const HandOverOutcome outcome = RunHandOverCommand(resume, app.m_strLauncherName);
        app.m_bSkipLauncherCheck = 1;
        app.m_strLoginCmd = outcome.loginCommand;
        std::printf("launcher updated: resumed without a launcher check\n");
        std::fflush(stdout);
    };
    seams.extractMiniClient = [](const std::wstring& package, const std::wstring& folder, std::wstring& error) {
        // The reader checks the package's digest first and keeps every entry inside the folder.
        CPatchPackFile reader;
        if (reader.Extract(package, folder))
            return true;
        error = GetPatchLastError();
        return false;
    };
    seams.runInstallDialog = [](COrvanceApp& app) { return RunInstaller(app); };
    seams.registerWindow = [](COrvanceApp&, const std::string& registerUrl, const std::string& needIdNo,
                              const std::string& serverAddresses) {
        if (RunRegisterWindowOnDisplay({.parameters = registerUrl, .needIdNo = needIdNo,
                                        .serverAddresses = serverAddresses}))
            return;
        std::fputs("launcher: the registration window needs a display (DISPLAY)\n", stderr);
        LogLine(L"注册窗口需要图形界面, 没有可用的显示: 退出");
    };
    seams.normalRun = [](COrvanceApp& app) {
        if (RunWindowed(app))
            return;
        std::printf("launcher: no display to show the windows on (DISPLAY %s); running on the terminal\n",
                    std::getenv("DISPLAY") && *std::getenv("DISPLAY") ? "does not answer" : "is not set");
        std::fflush(stdout);
        if (!RunCommandLineServerList(app))
            app.m_nExitCode = 1;
    };
    return seams;
}

} // namespace

AppSeams& GetAppSeams() {
    static AppSeams seams = Defaults();
    return seams;
}

void ResetAppSeams() {
    GetAppSeams() = Defaults();
}
