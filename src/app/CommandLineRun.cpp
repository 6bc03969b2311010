// The command-line stand-in for the normal run's windows (see CommandLineRun.h).
#include "app/CommandLineRun.h"

#include "app/OrvanceApp.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/serverlist/ServerList.h"
#include "core/serverlist/YpkContainer.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/SingleInstance.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "core/web/UrlResolve.h"
#include "net/DLMgr.h"
#include "net/HttpClientOptions.h"
#include "net/HttpDownloadMgr.h"
#include "platform/msg/MessageQueue.h"
#include "platform/os/Activation.h"
#include "update/DownloadBounds.h"
#include "update/HeadlessHost.h"
#include "update/LauncherAppState.h"
#include "update/TerminalProgress.h"
#include "update/UpdateMessages.h"
#include "update/UpdateMgr.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <tinyxml.h>

namespace {

std::string Narrow(const std::wstring& text) {
    return WideToUtf8(text);
}
std::string FromGb(const std::string& text) {
    return Gb18030ToUtf8(text);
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
        std::fflush(stdout);
        const int result = DownloadUrlToFile(url, target, nullptr, DownloadBound(DownloadKind::ServerList));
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
        std::filesystem::remove(Narrow(target), error);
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

// Why a server-list text cannot be used, in words a player can act on; empty when it parses as a complete list.
std::string ServerListProblem(const std::string& text, TiXmlDocument& document) {
    if (text.empty())
        return "the file is empty";
    if (!ParseServerListText(document, text))
        return ServerListParseProblem(document, text);
    return {};
}

// Prints the list; an empty text when shown, else why it could not be used.
std::string ShowServerList(const std::string& text, const char* source) {
    TiXmlDocument document;
    const std::string problem = ServerListProblem(text, document);
    if (!problem.empty())
        return problem;
    OrvanceInfo launcher;
    LauncherConfig config;
    SvrGroupRoot root;
    SvrGroupList groups;
    std::string official, testOfficial, skipped;
    std::vector<LoginSvrInfo> servers, testServers;
    if (!ParseServerListXml(&document, config, root, groups, official, testOfficial, servers, testServers, skipped))
        return "not a complete server list (it needs the sections \"config\", \"groups\" and \"serverlistv2\")";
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
    return {};
}

bool EndsWithXml(const std::string& name) {
    std::string ending = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
    return StrToLowerAscii(ending) == ".xml";
}

// Says on standard error (and in the log) why a list from `source` is not used.
void ReportUnusableList(const std::string& source, const std::string& problem) {
    std::fprintf(stderr, "the server list %s cannot be used: %s\n", source.c_str(), problem.c_str());
    std::fflush(stderr);
    LogLine(L"服务器列表不可用: " + Utf8ToWide(source) + L": " + Utf8ToWide(problem));
}

// The server list named on the command line: true when it was shown. A missing, unreadable, empty or broken file
// is reported with its path and the reason.
bool ShowServerListFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    std::string problem;
    std::string text;
    if (!std::filesystem::exists(status))
        problem = "no such file";
    else if (!std::filesystem::is_regular_file(status))
        problem = "not a file";
    else if (std::filesystem::file_size(path, error) == 0)
        problem = "the file is empty";
    else if (!LoadYpkFile(Utf8ToWide(path), text, false))
        problem = "the file cannot be read, or its container does not open";
    else
        problem = ShowServerList(text, "file");
    if (problem.empty())
        return true;
    ReportUnusableList("file " + path, problem);
    return false;
}

bool ShowBuiltInList(const std::string& text) {
    std::printf("using the built-in server list\n");
    LogLine(L"使用内置服务器列表");
    const std::string problem = ShowServerList(text, "built-in");
    if (!problem.empty())
        ReportUnusableList("built into the launcher", problem);
    return problem.empty();
}

// Runs the update engine with the headless host until the update has nothing more to do (the launcher may
// update itself and hand over on the way); shows the downloaded or backup list, else the built-in one. True when
// a list was shown.
bool RunUpdate(const std::string& builtInList) {
    CUpdateMgr engine;
    HeadlessHost host(engine);
    std::string builtIn, downloaded;
    host.printLine = [](const std::wstring& line) { PrintTerminalProgressLine(line, "  "); };
    host.onServerList = [&](const std::string& text, int source) {
        (source == 0 ? builtIn : downloaded) = text;
        std::printf("  server list %s\n", source == 0 ? "built-in loaded" : "downloaded and loaded");
    };
    host.quitWhenDone = true;
    PostMessageW(host.GetHandle(), kMsgStartUpdate, 0, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    if (!downloaded.empty()) {
        const std::string problem = ShowServerList(downloaded, "download");
        if (problem.empty())
            return true;
        ReportUnusableList("that was downloaded", problem);
    }
    return ShowBuiltInList(builtIn.empty() ? builtInList : builtIn);
}

} // namespace

bool RunCommandLineServerList(COrvanceApp& app) {
    const CUpdateSetting& settings = *app.m_pUpdateSetting;
    const std::wstring& folder = app.m_strAppDir;
    // A second start in this client folder asks this run to come to the front; without windows it says so.
    platform::StartActivationListener(GetInstanceKey(), [](uint32_t) {
        std::printf("launcher: another start in this folder asked for this launcher\n");
        std::fflush(stdout);
    });
    SetupHttpDownloadOptions(0);

    std::printf("%s %s\n", Narrow(GetLangText(71)).c_str(), FromGb(settings.m_strOrvanceVer).c_str());
    std::printf("launcher: %s\nlist group: %s\nlog: %s\n", Narrow(app.m_strLauncherPath).c_str(),
                GetListGroupFromUrl(settings.m_strOemSvrlstUrl).c_str(), Narrow(GetLogFilePath()).c_str());
    std::fflush(stdout);

    // An argument text that names a server-list file (an existing file, or a word with a '/' or ending in ".xml")
    // or a list of http(s) mirrors replaces the settings' mirrors; any other argument text (a switch, a login
    // command) is not a source. A named file is used or reported, never silently replaced by another list.
    const std::string argument = Narrow(app.ArgumentText());
    const bool mirrors = argument.rfind("http://", 0) == 0 || argument.rfind("https://", 0) == 0;
    std::error_code error;
    const bool namesFile = !mirrors && (std::filesystem::is_regular_file(argument, error) ||
                                        (argument.find(' ') == std::string::npos &&
                                         (argument.find('/') != std::string::npos || EndsWithXml(argument))));
    std::string listText;
    bool shown = false;
    if (namesFile) {
        shown = ShowServerListFile(argument);
    } else if (!mirrors) {
        // The engine's update pass: the launcher check, the self-update and the server list from the settings'
        // mirrors, with the engine's flags taken from this run's command line.
        LauncherAppState& state = GetLauncherAppState();
        state.launcherPath = app.m_strLauncherPath;
        state.launcherFileName = app.m_strLauncherName;
        state.skipSelfUpdate = app.m_bSkipLauncherCheck ? 1 : 0;
        state.keepDownloadTemp = app.m_bKeepWorkFiles ? 1 : 0;
        state.closeInstanceMutex = [&app] { app.CloseInstanceMutex(); };
        std::printf("server list mirrors: %s\n", settings.m_strOemSvrlstUrl.c_str());
        std::fflush(stdout);
        shown = RunUpdate(app.m_strGlobalConfig);
    } else {
        std::printf("server list mirrors: %s\n", argument.c_str());
        if (DownloadServerList(argument, folder, listText)) {
            const std::string problem = ShowServerList(listText, "download");
            shown = problem.empty();
            if (!shown)
                ReportUnusableList("that was downloaded", problem);
        }
        if (!shown)
            shown = ShowBuiltInList(app.m_strGlobalConfig);
    }
    StopHttpDownloadMgr();
    platform::StopActivationListener();
    return shown;
}
