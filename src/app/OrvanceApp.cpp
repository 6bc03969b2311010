#include "app/OrvanceApp.h"
#include "ui/SkinFolder.h"
#include "ui/SkinTables.h"
#include "windows/FolderChooser.h"
#include "windows/SkinStartup.h"
#include "windows/VersionBox.h"

#include "app/AppSeams.h"
#include "app/CrashHandler.h"
#include "app/Environment.h"
#include "app/Uninstall.h"
#include "core/files/FileUtil.h"
#include "core/files/ModulePath.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/files/ResourceBytes.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/serverlist/YpkContainer.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/MachineIdentity.h"
#include "core/system/ProcessStart.h"
#include "core/system/RegistryCache.h"
#include "core/system/RunStageRec.h"
#include "core/system/SystemUtil.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "net/CurlGlobal.h"
#include "net/DownloadFiles.h"
#include "platform/msg/MessageBox.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <tinyxml.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <unistd.h>

COrvanceApp theApp;

namespace {

constexpr int64_t kLogSizeLimit = 307200;
constexpr const wchar_t* kFileVersion = L"3,0,0,45";

std::string Utf8(const std::wstring& text) {
    return WideToUtf8(text);
}

bool IsFolder(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::is_directory(Utf8(path), error);
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    }
    return true;
}

// Ends the process the way a failed settings load does: the message first, then exit code -1 without running
// the destructors of objects other threads may still use.
[[noreturn]] void EndProcessWithMessage(int textIndex) {
    MessageBox(nullptr, GetLangText(textIndex), ProgramBaseName(GetModuleFileNameStr()), MB_OK);
    FlushLog();
    std::fflush(nullptr);
    _exit(-1);
}

} // namespace

COrvanceApp::COrvanceApp() = default;

COrvanceApp::~COrvanceApp() {
    if (GetUpdateSetting() == m_pUpdateSetting)
        SetUpdateSetting(nullptr);
    delete m_pUpdateSetting;
}

void COrvanceApp::SetArguments(int argc, const char* const* argv) {
    m_argumentText.clear();
    for (int i = 1; i < argc; ++i) {
        std::wstring argument = Utf8ToWide(argv[i]);
        if (!m_argumentText.empty())
            m_argumentText += L' ';
        if (argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos)
            argument = L"\"" + argument + L"\"";
        m_argumentText += argument;
    }
}

std::wstring COrvanceApp::CommandLine() const {
    std::wstring line = L"\"" + GetModuleFileNameStr() + L"\"";
    if (!m_argumentText.empty())
        line += L" " + m_argumentText;
    return line;
}

void COrvanceApp::CloseInstanceMutex() {
    ::CloseInstanceMutex(m_hInstanceMutex);
}

int COrvanceApp::ExitInstance() {
    // The lock is given up; the member keeps no lock afterwards either.
    ::CloseInstanceMutex(m_hInstanceMutex);
    SetUpdateSetting(nullptr);
    delete m_pUpdateSetting;
    m_pUpdateSetting = nullptr;
    return m_nExitCode;
}

BOOL COrvanceApp::InitInstance() {
    // Set here, not while the application object is built: the sink is a global of another file, which the
    // static initialisation may build after this object.
    InstallLayoutLogSink();

    // 1. The crash handler covers every mode of the run; it is removed when this returns.
    const std::wstring dumpFolder = GetModuleDir();
    const std::unique_ptr<CrashHandler> crashHandler = InstallCrashHandler(dumpFolder);

    // 2. The text table.
    LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));

    // 4. The temporary remover runs alone: no paths, no lock, no log file.
    if (m_argumentText.size() >= 3 && EqualsIgnoringCase(m_argumentText.substr(0, 3), L"TMP"))
        return RunTempRemover(m_argumentText);

    // 5. Paths, machine identity and the attached settings document.
    SetupPaths();

    // 6. One launcher per client folder; a launcher that runs beside it (from DownloadTemp) takes no lock.
    if (!m_strClientDir.empty() && m_strClientDir == m_strAppDir) {
        SetInstanceKey(MakeInstanceKey(m_strClientDir));
        SetInstanceMutexName(MakeInstanceMutexName());
        if (!m_hInstanceMutex)
            m_hInstanceMutex = CreateInstanceMutex(GetInstanceMutexName());
        if (!m_hInstanceMutex) {
            LogLine(L"已经有同一个登录器在运行了,退出");
            ActivateExistingInstance();
            return FALSE;
        }
    }

    // 7, 8. Environment and command line; the modes that did their work end here.
    ReadEnvironment();
    if (!ParseCommandLine())
        return FALSE;

    // 9. libcurl with one DNS cache shared by every transfer, cleaned up whichever way this returns.
    net::CurlGlobal& curl = net::CurlGlobal::Instance();
    curl.Init();
    struct CurlCleanup {
        net::CurlGlobal& curl;
        ~CurlCleanup() { curl.Cleanup(); }
    } curlCleanup{curl};

    // 10. The branch.
    if (m_bUninstallMode)
        return RunUninstaller(*this);
    if (m_bRegisterWndMode)
        return RunRegisterWindowBranch();
    return RunNormal();
}

void COrvanceApp::SetupPaths() {
    CollectMachineInfo();
    m_strLauncherPath = GetModuleFileNameStr();
    m_strLauncherName = GetFileNameWithExt(m_strLauncherPath);
    m_strAppDir = GetModuleDir();
    SetProgramFolder(m_strAppDir);
    m_strClientDir = ClientFolderOf(m_strAppDir);
    LoadYpkResource(m_strLauncherPath, m_strSettingXml, m_strGlobalConfig);
    SetAttachedTexts(m_strSettingXml, m_strGlobalConfig);
}

BOOL COrvanceApp::OpenLogAndLoadSettings(bool settingsOnly) {
    if (m_pUpdateSetting == nullptr)
        m_pUpdateSetting = new (std::nothrow) CUpdateSetting();
    if (m_pUpdateSetting == nullptr || m_strSettingXml.empty()) {
        LogLine(L"加载更新配置,读取附加数据失败!");
        EndProcessWithMessage(6);
    }
    if (!m_pUpdateSetting->m_ClassInfo.LoadValueFromText(m_strSettingXml, 1)) {
        LogLine(L"加载更新配置,读取值失败");
        EndProcessWithMessage(5);
    }
    SetUpdateSetting(m_pUpdateSetting);
    if (settingsOnly) {
        LogLine(L"加载更新配置成功: " + m_pUpdateSetting->GetUpdateExeW());
        return TRUE;
    }
    CreateDirectories(m_strAppDir + L"/Log/", false);
    SetLogFilePath(m_strAppDir + L"/Log/VudazezoreLog_" + Gb18030ToWide(m_pUpdateSetting->m_strGroupID) + L".txt");
    // The size is taken before the run's first (empty) line, so that line alone never pushes a file over the
    // limit; a file already over it is emptied after that line, and the new file begins with the banner.
    const bool tooLarge = GetFileSize64(GetLogFilePath()) > kLogSizeLimit;
    LogLine(L"\r\n");
    if (tooLarge) {
        std::error_code error;
        std::filesystem::resize_file(Utf8(GetLogFilePath()), 0, error);
    }
    LogLine(L"========登录器启动=========");
    LogLine(L"编译时间: " + Utf8ToWide(BuildIdentification()));
    LogLine(std::wstring(L"文件版本: ") + kFileVersion);
    LogLine(L"当前时间: " + FormatDateTime());
    LogLine(L"加载配置成功");
    return TRUE;
}

bool COrvanceApp::RunInstallDialog() {
    return GetAppSeams().runInstallDialog(*this);
}

BOOL COrvanceApp::RunRegisterWindowBranch() {
    const bool installed = IsGameFolder(m_strAppDir);
    if (!OpenLogAndLoadSettings(!installed))
        return FALSE;
    StoreVavIdForGid();
    InitSkin();
    // The site settings of the registration window.
    std::string text;
    if (!LoadYpkFile(m_strAppDir + L"/Resource3D/Setting/ServerList.xml", text, false) || text.empty()) {
        LogLine(L"注册窗口: 读取 ServerList.xml 失败");
        return FALSE;
    }
    TiXmlDocument document;
    document.Parse(text.c_str());
    if (document.Error()) {
        LogLine(L"注册窗口: ServerList.xml 解析失败");
        return FALSE;
    }
    std::string registerUrl, needIdNo = "0", addresses;
    const TiXmlElement* root = document.FirstChildElement();
    const TiXmlElement* classElement = root != nullptr ? root->FirstChildElement("class") : nullptr;
    for (const TiXmlElement* group = classElement != nullptr ? classElement->FirstChildElement("group") : nullptr;
         group != nullptr; group = group->NextSiblingElement("group")) {
        const char* name = group->Attribute("name");
        if (name == nullptr || std::string(name) != "website")
            continue;
        for (const TiXmlElement* data = group->FirstChildElement("data"); data != nullptr;
             data = data->NextSiblingElement("data")) {
            const char* dataName = data->Attribute("name");
            const char* value = data->Attribute("value");
            if (dataName == nullptr || value == nullptr)
                continue;
            if (std::string(dataName) == "m_WndRegisterUrl")
                registerUrl = value;
            else if (std::string(dataName) == "m_NeedIDNO")
                needIdNo = value;
            else if (std::string(dataName) == "m_UseWndRegister")
                addresses = value;
        }
        break;
    }
    GetAppSeams().registerWindow(*this, registerUrl, needIdNo == "1" ? "1" : "0", addresses);
    return FALSE;
}

void COrvanceApp::MaybeUnpackMiniClient(bool& installed) {
    const std::wstring package = m_strAppDir + L"/ValdorMiniClient.pz";
    std::error_code error;
    if (!std::filesystem::is_regular_file(Utf8(package), error))
        return;
    int attempt = 1;
    const std::wstring value = ReadEnvValue(L"InstallMiniClient");
    if (!value.empty())
        attempt = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
    LogLine(fmt::format(L"尝试安装目录下的微端安装包: [{}]{}", attempt, package));
    if (attempt > 2) {
        LogLine(L"解包并失败重复次数过多！跳过！");
        std::filesystem::remove(Utf8(package), error);
        return;
    }
    SetEnvValue(L"InstallMiniClient", std::to_wstring(attempt + 1));
    std::wstring reason;
    if (GetAppSeams().extractMiniClient(package, m_strAppDir, reason)) {
        LogLine(L"微端解压成功: " + package);
        std::filesystem::remove(Utf8(package), error);
        installed = IsGameFolder(m_strAppDir);
    } else {
        LogLine(L"微端解压失败: " + package);
        LogLine(L"错误:" + reason);
        LogLine(L"先更新自身！");
        installed = true;
    }
}

BOOL COrvanceApp::RunNormal() {
    bool installed = IsGameFolder(m_strAppDir);
    if (m_strGlobalConfig.find(Unmask(kMaskedInstallSkipMarker)) != std::string::npos)
        installed = true;
    MaybeUnpackMiniClient(installed);
    if (!OpenLogAndLoadSettings(!installed))
        return FALSE;
    StoreVavIdForGid();
    InitSkin();

    const std::string listGroup = GetListGroupFromUrl(m_pUpdateSetting->m_strOemSvrlstUrl);
    if ((IsUserRegistryValueEmpty(listGroup) || IsNewPlayerEnv()) && !m_pUpdateSetting->m_FirstRunUrl.empty())
        CQzRunStageRec::GetInstance().SetNewPlayer(m_pUpdateSetting->m_FirstRunUrl);

    const bool runInstaller = !installed;
    if (runInstaller) {
        LogLineDefault(L"QZKorvel Install");
        if (!RunInstallDialog())
            return FALSE;
    }
    LogLineDefault(L"QZKorvel RunNormal");
    // The folder chooser's installer offers this program folder again on a later first run of the group.
    SaveDirDialogFolder(ChooseGameDirValueName(Gb18030ToWide(m_pUpdateSetting->m_strGroupID)), m_strAppDir);
    if (runInstaller && !OpenLogAndLoadSettings(false))
        return FALSE;
    // The partial files a killed run left in DownloadTemp go. Only the launcher that holds the client folder's
    // lock looks; one running from DownloadTemp for the hand-over holds none.
    if (m_hInstanceMutex)
        RemoveAbandonedDownloads(m_strAppDir + L"/DownloadTemp");
    CQzRunStageRec::GetInstance().Start(2);
    LogLineDefault(L"QZKorvel OnStart");
    LogLineDefault(L"QZKorvel BfDoModal");
    GetAppSeams().normalRun(*this);
    LogLineDefault(L"QZKorvel AfDoModal");
    return FALSE;
}

BOOL COrvanceApp::InitSkin() {
    const BOOL loaded = InitSkinLayouts(m_WindowLayouts, FindSkinDir()) ? TRUE : FALSE;
    SetSkinLayouts(m_WindowLayouts);
    return loaded;
}

void InstallLayoutLogSink() {
    g_LogSink = [](const std::wstring& text) {
        const std::wstring logPath = GetLogFilePath();
        if (!logPath.empty())
            WriteLogEx(logPath, 0, true, true, L"%ls\r\n", text.c_str());
        else
            WriteLog(0, L"%ls\r\n", text.c_str());
    };
}

std::wstring ProgramBaseName(const std::wstring& programPath) {
    const size_t slash = programPath.find_last_of(L"/\\");
    std::wstring base = slash == std::wstring::npos ? programPath : programPath.substr(slash + 1);
    const size_t dot = base.rfind(L'.');
    if (dot != std::wstring::npos)
        base.resize(dot);
    return base;
}

std::wstring ClientFolderOf(const std::wstring& programFolder) {
    if (IsFolder(programFolder + L"/Resource3D/Setting"))
        return programFolder;
    const size_t slash = programFolder.find_last_of(L'/');
    const std::wstring name = slash == std::wstring::npos ? programFolder : programFolder.substr(slash + 1);
    if (!EqualsIgnoringCase(name, L"DownloadTemp"))
        return programFolder;
    const std::wstring parent = slash == std::wstring::npos ? std::wstring() : programFolder.substr(0, slash);
    if (!parent.empty() && IsFolder(parent + L"/Resource3D/Setting"))
        return parent;
    return {};
}

