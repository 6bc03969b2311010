#include "app/AppSeams.h"

#include "app/CommandLineRun.h"
#include "app/Environment.h"
#include "app/OrvanceApp.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"

#include <cstdio>

namespace {

AppSeams Defaults() {
    AppSeams seams;
    seams.replaceOldLauncher = [](const std::wstring&, const std::wstring&, const std::wstring&) {
        LogLine(L"自更新替换步骤在此版本中不可用");
    };
    seams.deleteTempLauncher = [](const std::wstring&, const std::wstring&) {
        LogLine(L"自更新清理步骤在此版本中不可用");
    };
    seams.resumeAfterUpdate = [](COrvanceApp& app) {
        app.m_bSkipLauncherCheck = 1;
        app.m_strLoginCmd = ReadEnvValue(UnmaskWide(kMaskedLoginCommandSwitch));
        if (!app.m_strLoginCmd.empty()) {
            LogLine(L"更新后登录命令:" + MaskLoginCommand(app.m_strLoginCmd));
        }
    };
    seams.extractMiniClient = [](const std::wstring&, const std::wstring&, std::wstring& error) {
        error = L"the package reader is not available in this build";
        return false;
    };
    seams.runInstallDialog = [](COrvanceApp&) {
        LogLine(L"安装窗口需要图形界面, 此版本没有: 跳过安装");
        return true;
    };
    seams.registerWindow = [](COrvanceApp&, const std::string&, const std::string&, const std::string&) {
        std::fputs("launcher: the registration window needs the launcher's windows, which this build does not "
                   "have\n",
                   stderr);
        LogLine(L"注册窗口需要图形界面, 此版本没有: 退出");
    };
    seams.normalRun = [](COrvanceApp& app) { RunCommandLineServerList(app); };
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
