#pragma once
// The last step of a start: the game client of the chosen server is started once its files are current.
// Refuses the start when too many clients of the server already run, saves the chosen server, picks the
// executable (a per-area one from the Extra resources can replace the installed one), records the server as
// recently played, builds the command line, claims a game-instance slot that the client inherits, and starts
// the client (elevated only for "gametest"). The caller (the update engine) acts on the result: it posts 0x4C8
// (1, 1) to the background window after Started, and WM_COMMAND 1031 to the main dialog after RepairReposted.
#include "core/serverlist/LauncherConfig.h"
#include "core/serverlist/LoginSvrInfo.h"
#include "platform/msg/MessageBox.h"
#include "update/SelectedServer.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

// The repair question when the executable is missing again (answered as error kind 7).
inline constexpr const wchar_t* kGameMissingText = L"游戏主程序不存在,无法启动游戏!\r\n点[确定]修复,点[取消]退出!";

struct GameStartRequest {
    const LoginSvrInfo* server = nullptr; // the chosen server; null: nothing starts
    LauncherConfig config;                // options of the loaded server list
    std::string gameExe;                  // launcher setting m_strGameExe; "VKR.exe" when empty
    std::string oemSvrlstUrl;             // launcher setting m_strOemSvrlstUrl
    std::string areaResId;                // the group resource folder (`localdir`) taken by the Extra start
    std::wstring extraResDir;             // the server's Extra folder ending in '/', or empty
    std::wstring launcherPath;            // the launcher's full path
    std::wstring launcherFileName;        // the launcher's file name, handed to the client as "OrvanceName"
    std::wstring loginCommand;            // may be empty; never logged
    // Program folder, tid, sub-package id and what the saved server needs besides.
    SelectedServerContext launcher;
    // The main dialog has a window, so a start can be posted to it again.
    bool canRepostStart = false;
    // The process-wide count of automatic repairs (at most one per process); null: no automatic repair.
    std::atomic<int>* autoRepairCount = nullptr;
    // The main dialog's SaveStartSetting(true); may be empty.
    std::function<void()> saveStartSetting;
    // Shows a box and hands a kind other than 0 with the answer on (the engine's ShowMessage, owner mode 1).
    // Empty: the message-box service without an owner.
    std::function<int(int kind, const std::wstring& text, const std::wstring& caption, UINT style)> showMessage;
};

enum class GameStartResult {
    NoServer,       // nothing selected: only logged
    LimitReached,   // the server's clients reached `runcountlimit`: box shown
    GameRunning,    // the Extra executable differs from a running "VKR.exe": box shown
    BadArgument,    // a value could not be put into the command line: logged, box shown
    Started,        // the client runs; "dlq.dat" written
    StartFailed,    // the system refused the start: logged, box shown
    RepairReposted, // executable missing, first time in this process: installed list deleted
    RepairAsked,    // executable missing again: the kind-7 question was shown
};

// Runs the start; call it on the UI thread (it shows boxes and saves the window settings). The launcher's own
// "InstanceIdx" is empty again and its slot given up when this returns; a client started normally keeps its
// inherited slot until it ends.
GameStartResult RunGameStart(const GameStartRequest& request);

// "dlq.dat" in the backup folder of the server list's group (the group taken from the list address): a game was
// started from this list or the player opened the window-size list. None when the group is not one plain folder
// name (logged).
std::optional<std::wstring> StartMarkerPath(const std::wstring& programDir, const std::string& oemSvrlstUrl);
