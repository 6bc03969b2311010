// The launcher program. Until its windows exist it runs the start of a normal run on the command line: it reads
// the settings attached to its own file, opens its log, collects the machine identity and runs the update engine
// with a headless host in place of the windows: the built-in list, then the server list from the mirrors the
// settings name (updating the launcher itself first when a newer one is published), printing progress lines and
// the launcher section, the group tree and the servers it would offer. With a server-list file or a mirror list
// as the argument it shows that list instead. The self-update hand-over modes are chosen by their switches.
#include "core/serverlist/AttachedSettings.h"
#include "core/files/FileUtil.h"
#include "core/web/LauncherUtil.h"
#include "core/text/Logger.h"
#include "core/system/MachineIdentity.h"
#include "core/files/ModulePath.h"
#include "core/files/PathUtil.h"
#include "core/files/ResourceBytes.h"
#include "core/serverlist/ServerList.h"
#include "core/text/TextConv.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/web/UrlResolve.h"
#include "core/files/XmlFile.h"
#include "core/serverlist/YpkContainer.h"
#include "net/CurlGlobal.h"
#include "net/DLMgr.h"
#include "net/HttpClientOptions.h"
#include "net/HttpDownloadMgr.h"
#include "platform/msg/MessageQueue.h"
#include "update/HeadlessHost.h"
#include "update/LauncherAppState.h"
#include "update/SelfUpdateHandOver.h"
#include "update/UpdateMessages.h"
#include "update/UpdateMgr.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tinyxml.h>

namespace {

constexpr uintmax_t kLogSizeLimit = 307200;

std::string Narrow(const std::wstring& text) {
    return WideToUtf8(text);
}
std::string FromGb(const std::string& text) {
    return Gb18030ToUtf8(text);
}

// The log beside the program: "Log/VudazezoreLog_<group id>.txt", emptied when it has grown too large.
void OpenLog(const std::wstring& folder, const CUpdateSetting& settings) {
    const std::wstring logFolder = folder + L"/Log";
    std::error_code error;
    std::filesystem::create_directories(Narrow(logFolder), error);
    g_LogFilePath = logFolder + L"/VudazezoreLog_" + Gb18030ToWide(settings.m_strGroupID) + L".txt";
    const std::filesystem::path logPath(Narrow(g_LogFilePath));
    if (std::filesystem::file_size(logPath, error) > kLogSizeLimit && !error)
        std::filesystem::resize_file(logPath, 0, error);
    LogLine(L"");
    LogLine(L"========登录器启动=========");
    LogLine(L"编译时间: " + Utf8ToWide(__DATE__ " " __TIME__));
    LogLine(L"文件版本: " + Gb18030ToWide(settings.m_strOrvanceVer));
    LogLine(L"当前时间: " + FormatDateTime());
}

// Tries each mirror in order until one delivers a list that parses; the file lands in DownloadTemp.
bool DownloadServerList(const std::string& mirrors, const std::wstring& folder, std::string& text) {
    const std::wstring target = folder + L"/DownloadTemp/LoginServerList.xml";
    std::error_code error;
    std::filesystem::create_directories(Narrow(folder + L"/DownloadTemp"), error);
    MultiUrlCfg urls(mirrors);
    for (std::string url = urls.Next(); !url.empty(); url = urls.Next()) {
        AppendTickParam(url);
        std::printf("  downloading %s ... ", url.c_str());
        const int result = DownloadUrlToFile(url, target);
        if (result != 0) {
            std::printf("failed: %s\n", Narrow(DownloadResultText(result)).c_str());
            LogLine(L"服务器列表下载失败: " + Utf8ToWide(url) + L" " + DownloadResultText(result));
            continue;
        }
        if (LoadYpkFile(target, text, false)) {
            std::printf("ok\n");
            return true;
        }
        std::printf("not a server list\n");
    }
    return false;
}

void PrintGroups(const SvrGroupNode* node, int depth) {
    for (; node != nullptr; node = node->nextSibling) {
        std::printf("  %*s[%d] %s%s\n", depth * 2, "", node->id, Narrow(node->name).c_str(),
                    node->expand ? "" : " (folded)");
        PrintGroups(node->firstChild, depth + 1);
    }
}

void PrintServers(const char* title, const std::vector<LoginSvrInfo>& servers) {
    std::printf("%s: %zu\n", title, servers.size());
    for (const LoginSvrInfo& server : servers) {
        std::printf("  %-6s %-20s group %-4s area %-6s %s%s\n", server.id.c_str(), FromGb(server.name).c_str(),
                    server.groupid.c_str(), server.realareaid.c_str(), server.ip.c_str(),
                    server.flag.empty() ? "" : (" [" + server.flag + "]").c_str());
    }
}

bool ShowServerList(const std::string& text, const char* source) {
    TiXmlDocument document;
    if (!ParseServerListText(document, text)) {
        std::printf("the server list from %s does not parse\n", source);
        return false;
    }
    OrvanceInfo launcher;
    LauncherConfig config;
    SvrGroupRoot root;
    SvrGroupList groups;
    std::string official, testOfficial, skipped;
    std::vector<LoginSvrInfo> servers, testServers;
    if (!ParseServerListXml(&document, config, root, groups, official, testOfficial, servers, testServers, skipped)) {
        std::printf("the server list from %s is incomplete\n", source);
        return false;
    }
    ParseOrvanceInfo(launcher, &document);
    std::printf("server list (%s), version %s\n", source, GetServerListVersion().c_str());
    std::printf("launcher published: version %s, md5 %s\n", launcher.ver.c_str(),
                launcher.md5.empty() ? "-" : launcher.md5.c_str());
    std::printf("update information: %s\n", official.empty() ? "-" : official.c_str());
    std::printf("groups:\n");
    PrintGroups(root.firstChild, 0);
    PrintServers("servers", servers);
    if (!testServers.empty())
        PrintServers("test servers", testServers);
    if (!skipped.empty())
        std::printf("left out (no address):%s\n", FromGb(skipped).c_str());
    LogLine(L"服务器列表: " + std::to_wstring(servers.size()) + L" 个服务器");
    ClearServerGroupTree(groups, root);
    return true;
}

// Runs the update engine with the headless host until the update has nothing more to do; shows the downloaded
// (or backup) list, else the built-in one. True when a list was shown.
bool RunUpdate() {
    CUpdateMgr engine;
    HeadlessHost host(engine);
    std::string builtIn, downloaded;
    host.printLine = [](const std::wstring& line) {
        std::printf("  %s\n", Narrow(line).c_str());
        std::fflush(stdout);
    };
    host.onServerList = [&](const std::string& text, int source) {
        (source == 0 ? builtIn : downloaded) = text;
        std::printf("  server list %s\n", source == 0 ? "built-in loaded" : "downloaded and loaded");
    };
    host.quitWhenDone = true;
    PostMessageW(host.GetHandle(), kMsgStartUpdate, 0, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    if (!downloaded.empty() && ShowServerList(downloaded, "download"))
        return true;
    std::printf("using the built-in server list\n");
    LogLine(L"使用内置服务器列表");
    return ShowServerList(builtIn.empty() ? AttachedConfigText() : builtIn, "built-in");
}

std::vector<std::wstring> WideArguments(int argc, char** argv) {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(Utf8ToWide(argv[i]));
    return args;
}

} // namespace

int main(int argc, char** argv) {
    const std::wstring programPath = GetModulePath();
    const std::wstring folder = GetModuleDir();
    LauncherAppState& app = GetLauncherAppState();
    app.launcherPath = programPath;
    app.launcherFileName = GetFileNameWithExt(programPath);
    const HandOverCommand handOver = ParseHandOverCommand(WideArguments(argc, argv));

    std::string settingsText, configText;
    LoadYpkResource(programPath, settingsText, configText);
    SetAttachedTexts(settingsText, configText);
    auto settings = std::make_unique<CUpdateSetting>();
    const bool settingsLoaded = !settingsText.empty() && settings->m_ClassInfo.LoadValueFromText(settingsText, 1);
    if (settingsLoaded) {
        SetUpdateSetting(settings.get());
        OpenLog(folder, *settings);
    }
    LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
    if (handOver.mode == HandOverMode::Replace || handOver.mode == HandOverMode::Cleanup ||
        (handOver.mode == HandOverMode::Resume && settingsLoaded)) {
        const HandOverOutcome outcome =
            RunHandOverCommand(handOver, settingsLoaded ? settings->GetUpdateExeW() : std::wstring());
        if (outcome.exitProgram) {
            SetUpdateSetting(nullptr);
            return outcome.exitCode;
        }
        if (outcome.resumed) {
            std::printf("launcher updated: resumed without a launcher check\n");
            std::fflush(stdout);
        }
    }
    if (!settingsLoaded) {
        std::fprintf(stderr, "launcher: the settings attached to %s cannot be read\n", Narrow(programPath).c_str());
        return -1;
    }
    CollectMachineInfo();
    net::CurlGlobal::Instance().Init();
    SetupHttpDownloadOptions(0);

    std::printf("%s %s\n", Narrow(GetLangText(71)).c_str(), FromGb(settings->m_strOrvanceVer).c_str());
    std::printf("launcher: %s\nlist group: %s\nlog: %s\n", Narrow(programPath).c_str(),
                GetListGroupFromUrl(settings->m_strOemSvrlstUrl).c_str(), Narrow(g_LogFilePath).c_str());

    // An argument that is no hand-over switch names a server-list file or a ';'-separated mirror list.
    const bool listArgument = argc > 1 && handOver.mode == HandOverMode::None;
    const std::string source = listArgument ? argv[1] : std::string();
    std::string listText;
    bool shown = false;
    if (!listArgument) {
        std::printf("server list mirrors: %s\n", settings->m_strOemSvrlstUrl.c_str());
        shown = RunUpdate();
    } else if (std::filesystem::is_regular_file(source)) {
        shown = LoadYpkFile(Utf8ToWide(source), listText, false) && ShowServerList(listText, "file");
    } else {
        std::printf("server list mirrors: %s\n", source.c_str());
        shown = DownloadServerList(source, folder, listText) && ShowServerList(listText, "download");
    }
    if (!shown && listArgument) {
        std::printf("using the built-in server list\n");
        LogLine(L"使用内置服务器列表");
        shown = ShowServerList(AttachedConfigText(), "built-in");
    }
    GetHttpDownloadMgr().Stop(5000);
    net::CurlGlobal::Instance().Cleanup();
    SetUpdateSetting(nullptr);
    return shown ? 0 : 1;
}
