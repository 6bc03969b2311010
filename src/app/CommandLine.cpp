// The environment values and the argument text the launcher is started with: switches that set flags for the
// start-up, and the modes that do one job and end the process (file conversion, server-list refresh, MD5 stamp,
// the self-update replace step).
#include "app/AppSeams.h"
#include "app/Environment.h"
#include "app/OrvanceApp.h"
#include "core/files/FileUtil.h"
#include "core/files/ModulePath.h"
#include "core/serverlist/ServerList.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/LauncherToolModes.h"
#include "core/system/ProcessStart.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "core/web/UrlResolve.h"
#include "net/CurlGlobal.h"
#include "net/DLMgr.h"
#include "net/HttpClientOptions.h"

#include <cwctype>
#include <filesystem>

namespace {

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
    if (prefix.empty() || text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    }
    return true;
}

// The first three characters of the text are the switch (compared ignoring case).
bool IsSwitch(const std::wstring& text, const MaskedText& masked) {
    const std::wstring switchText = UnmaskWide(masked);
    return StartsWithIgnoringCase(text, switchText.substr(0, 3));
}

std::wstring TrimBlanks(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

std::string TrimListText(const std::string& text) {
    const char* blanks = " \r\n\t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void DeleteIfExists(const std::wstring& path) {
    std::error_code error;
    if (std::filesystem::exists(WideToUtf8(path), error)) {
        ClearFileAttributes(path);
        std::filesystem::remove(WideToUtf8(path), error);
    }
}

// Tries every mirror of the list in turn; true when one delivered a file that loads as a server list, which then
// stays at the target. A failed run leaves no target file.
bool DownloadServerListTo(const std::wstring& target, MultiUrlCfg& mirrors) {
    bool loaded = false;
    for (;;) {
        DeleteIfExists(target);
        std::string url = mirrors.Next();
        if (!url.empty()) {
            AppendTickParam(url);
            OrvanceInfo launcher;
            LauncherConfig config;
            ServerIpTable ips;
            if (DownloadUrlToFile(url, target) == 0 && LoadServerListFile(launcher, config, ips, target)) {
                loaded = true;
                break;
            }
            LogLine(L"服务器列表刷新: 镜像失败 " + Utf8ToWide(url));
        }
        if (mirrors.IsExhausted())
            break;
    }
    if (!loaded)
        DeleteIfExists(target);
    return loaded;
}

void DownloadAreaList() {
    LogLine(L"服务器列表刷新: 区域列表在此版本中不可用");
}

} // namespace

BOOL COrvanceApp::ReadEnvironment() {
    const std::wstring refresh = ReadEnvValue(UnmaskWide(kMaskedEnvSvrListRefreshDir));
    if (!refresh.empty())
        m_strSvrListRefreshDir = refresh;
    const std::wstring fileA = ReadEnvValue(UnmaskWide(kMaskedEnvConvertFileA));
    if (!fileA.empty())
        m_strConvertFileA = fileA;
    const std::wstring fileB = ReadEnvValue(UnmaskWide(kMaskedEnvConvertFileB));
    if (!fileB.empty())
        m_strConvertFileB = fileB;
    const std::wstring timeout = ReadEnvValue(UnmaskWide(kMaskedEnvDownloadTimeout));
    if (!timeout.empty()) {
        m_nDownloadTimeout = static_cast<int>(std::wcstol(timeout.c_str(), nullptr, 10));
        SetDownloadTimeoutOverride(m_nDownloadTimeout);
    }
    // Read like the others; nothing uses their values.
    ReadEnvValue(UnmaskWide(kMaskedEnvReserved1));
    ReadEnvValue(UnmaskWide(kMaskedEnvReserved2));
    ReadEnvValue(UnmaskWide(kMaskedEnvReserved3));
    return TRUE;
}

BOOL COrvanceApp::ParseCommandLine() {
    // A launcher file left behind by a self-update replace step.
    DeleteIfExists(GetModuleFileNameStr() + L".TMP");
    LogLine(L"命令行ORG:" + MaskLoginCommand(CommandLine()));

    std::wstring args = m_argumentText;
    std::erase(args, L'"');
    args = TrimBlanks(args);

    if (args.empty()) {
        if (!m_strConvertFileA.empty() || !m_strConvertFileB.empty()) {
            CipherFilesNamedByEnvironment(m_strConvertFileA, m_strConvertFileB);
            return FALSE;
        }
        if (!m_strSvrListRefreshDir.empty()) {
            RunServerListRefresh();
            return FALSE;
        }
        return TRUE;
    }
    LogLine(L"命令行:" + MaskLoginCommand(args));
    if (args.size() < 3)
        return TRUE;

    AppSeams& seams = GetAppSeams();
    if (IsSwitch(args, kMaskedKeepFilesSwitch)) {
        m_bKeepWorkFiles = 1;
        return TRUE;
    }
    if (IsSwitch(args, kMaskedSecondLaunchSwitch) || IsSwitch(args, kMaskedThirdLaunchSwitch)) {
        m_bKeepWorkFiles = 1;
        m_bSkipLauncherCheck = 1;
        return TRUE;
    }
    if (IsSwitch(args, kMaskedRegisterWndSwitch)) {
        m_bRegisterWndMode = 1;
        return TRUE;
    }
    if (StartsWithIgnoringCase(args, L"DEL")) {
        m_bUninstallMode = 1;
        return TRUE;
    }
    if (IsSwitch(args, kMaskedResumeSwitch)) {
        seams.resumeAfterUpdate(*this);
        return TRUE;
    }
    if (IsSwitch(args, kMaskedReplaceSwitch) || IsSwitch(args, kMaskedCleanupSwitch)) {
        const bool replace = IsSwitch(args, kMaskedReplaceSwitch);
        if (args.size() <= 4)
            return FALSE;
        const std::wstring rest = args.substr(4);
        std::wstring launcherName;
        if (OpenLogAndLoadSettings(true) && m_pUpdateSetting != nullptr)
            launcherName = m_pUpdateSetting->GetUpdateExeW();
        if (replace) {
            seams.replaceOldLauncher(launcherName, UnmaskWide(kMaskedResumeSwitch), rest);
            return FALSE;
        }
        seams.deleteTempLauncher(launcherName, rest);
        return TRUE;
    }
    const std::wstring loginSwitch = UnmaskWide(kMaskedLoginCommandSwitch);
    if (StartsWithIgnoringCase(args, loginSwitch)) {
        m_strLoginCmd = args;
        SetEnvValue(loginSwitch, args);
        LogLine(L"登录命令:" + MaskLoginCommand(args));
        return TRUE;
    }
    const std::wstring md5Switch = UnmaskWide(kMaskedMd5StampSwitch);
    if (StartsWithIgnoringCase(args, md5Switch) && args.size() > md5Switch.size() + 1) {
        StampLauncherUpdateMd5(args.substr(md5Switch.size() + 1), GetFileMd5Hex(GetModuleFileNameStr()));
        return FALSE;
    }
    return TRUE;
}

// The refresh writes the server list to the path the environment names: a file path, or a folder (an existing
// folder or a path ending in '/') that then receives "LoginServerList.xml".
bool COrvanceApp::RunServerListRefresh() {
    if (!OpenLogAndLoadSettings(true))
        return false;
    // This mode ends before the start-up's libcurl set-up: it has its own, and its clean-up stops the download
    // engine first.
    const net::CurlStartup curl;
    std::wstring target = m_strSvrListRefreshDir;
    std::error_code error;
    if (target.back() == L'/' || std::filesystem::is_directory(WideToUtf8(target), error))
        target = (target.back() == L'/' ? target : target + L"/") + L"LoginServerList.xml";

    // The download work folder is made fresh (an empty one left behind is removed first).
    const std::wstring tempFolder = m_strAppDir + L"/DownloadTemp/";
    std::filesystem::remove(WideToUtf8(tempFolder), error);
    CreateDirectories(tempFolder, false);
    CreateDirectories(target, true);
    SetupHttpDownloadOptions(0);
    MultiUrlCfg mirrors(m_pUpdateSetting->m_strOemSvrlstUrl);

    const std::string backupList = TrimListText(m_pUpdateSetting->m_BakList);
    bool loaded = false;
    if (!backupList.empty() && m_pUpdateSetting->m_UseBakListFirst) {
        DownloadAreaList();
        loaded = DownloadServerListTo(target, mirrors);
    } else {
        loaded = DownloadServerListTo(target, mirrors);
        if (!loaded) {
            DownloadAreaList();
            loaded = DownloadServerListTo(target, mirrors);
        }
    }
    LogLine(loaded ? L"服务器列表刷新成功: " + target : L"服务器列表刷新失败");
    return loaded;
}
