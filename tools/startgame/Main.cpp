// startgame: loads a server list through the update engine without windows, selects a server by id and presses
// the start button (command 1031), so the road to the game (merged-server lookup, pre-launch update, game start)
// can be run and watched before the launcher windows exist.
//
//   startgame [--ca=<pem>] [--merge-api=<url>] [--game=<exe name>] [--login=<command>] [--test]
//             <client folder> <server-list mirrors> <server id>
//
// The client folder is the launcher's program folder (its log is "startgame.log" there); the mirrors are the
// ';'-separated server-list addresses; --test picks the server from the test list. --ca trusts that CA file for
// HTTPS, --merge-api is the web-API address of the merged-server lookup, --game the game's file name ("VKR.exe"
// when not given) and --login the login command handed to the game. Boxes go to the terminal. Exit status 0 when
// the background window is told that the game started (0x4C8 (1, 1)), 1 when the start ended otherwise, 2 for
// wrong arguments.
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "net/CurlGlobal.h"
#include "net/HttpClientOptions.h"
#include "net/HttpDownloadMgr.h"
#include "platform/msg/MessageQueue.h"
#include "update/HeadlessHost.h"
#include "update/LauncherAppState.h"
#include "update/UpdateMessages.h"
#include "update/UpdateMgr.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: startgame [--ca=<pem>] [--merge-api=<url>] [--game=<exe name>] "
                               "[--login=<command>] [--test] <client folder> <server-list mirrors> <server id>\n";

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The last 0x4C8 the host received; false when none came.
bool LastQuit(const HeadlessHost& host, WPARAM& wParam, LPARAM& lParam) {
    const std::vector<HostEvent> events = host.Events();
    const auto last = std::find_if(events.rbegin(), events.rend(), [](const HostEvent& e) { return e.message == kMsgQuit; });
    if (last == events.rend())
        return false;
    wParam = last->wParam;
    lParam = last->lParam;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CUpdateSetting settings;
    settings.m_strUpdateExe = "Vudazezore.exe";
    std::string loginCommand;
    int list = 0;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&arg](const char* option) { return arg.substr(std::string(option).size()); };
        if (arg.rfind("--ca=", 0) == 0)
            net::CurlGlobal::Instance().SetCaFile(value("--ca="));
        else if (arg.rfind("--merge-api=", 0) == 0)
            settings.m_MergedServerApi = value("--merge-api=");
        else if (arg.rfind("--game=", 0) == 0)
            settings.m_strGameExe = Utf8ToGb18030(value("--game="));
        else if (arg.rfind("--login=", 0) == 0)
            loginCommand = value("--login=");
        else if (arg == "--test")
            list = 1;
        else
            positional.push_back(arg);
    }
    if (positional.size() != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::wstring folder = Utf8ToWide(positional[0]);
    settings.m_strOemSvrlstUrl = positional[1];
    const std::string serverId = positional[2];

    SetProgramFolder(folder);
    SetLogFilePath(folder + L"/startgame.log");
    SetUpdateSetting(&settings);
    SetupHttpDownloadOptions(0);
    LauncherAppState& app = GetLauncherAppState();
    app.launcherPath = folder + L"/Vudazezore.exe";
    app.launcherFileName = L"Vudazezore.exe";
    app.loginCommand = Utf8ToWide(loginCommand);
    app.skipSelfUpdate = 1; // the driver is not a launcher build: it never replaces itself

    int status = 1;
    {
        CUpdateMgr engine;
        HeadlessHost host(engine);
        host.printLine = [](const std::wstring& line) { Print("  " + WideToUtf8(line)); };
        bool listLoaded = false;
        host.onServerList = [&listLoaded](const std::string&, int source) { listLoaded = listLoaded || source == 1; };

        Print("== loading the server list");
        PostMessageW(host.GetHandle(), kMsgStartUpdate, 0, 0);
        // The list load ends by hiding the progress window, whether a list came or a box said why not.
        PumpMessagesUntil([&] { return listLoaded || (host.Count(kMsgShowProgress) > 0 && !host.ProgressShown()); });
        PumpMessagesUntil([&] { return listLoaded; }, std::chrono::milliseconds(0));
        const std::vector<LoginSvrInfo>& servers = list == 0 ? engine.Servers() : engine.TestServers();
        const auto chosen = std::find_if(servers.begin(), servers.end(),
                                         [&](const LoginSvrInfo& server) { return server.id == serverId; });
        if (!listLoaded || chosen == servers.end()) {
            Print(listLoaded ? "server " + serverId + " is not in the list" : "no server list was loaded");
        } else {
            Print("== starting server " + serverId + " (" + Gb18030ToUtf8(chosen->clientname) + ")");
            host.selectedServer = std::make_pair(list, static_cast<int>(chosen - servers.begin()));
            PostMessageW(host.GetHandle(), WM_COMMAND, kCmdStartGame, 0);
            // Without an answer from the background window the start stopped somewhere; the log says where.
            PumpMessagesUntil([&] { return host.Count(kMsgQuit) > 0; });
            WPARAM wParam = 0;
            LPARAM lParam = 0;
            if (LastQuit(host, wParam, lParam)) {
                Print("== background window: 0x4C8 (" + std::to_string(wParam) + ", " + std::to_string(lParam) + ")" +
                      (wParam == 1 && lParam == 1 ? ", the game started: the launcher ends" : ", the launcher ends"));
                status = wParam == 1 && lParam == 1 ? 0 : 1;
            } else {
                Print("== the start did not reach the game; see the log");
            }
        }
    }
    StopHttpDownloadMgr();
    SetUpdateSetting(nullptr);
    return status;
}
