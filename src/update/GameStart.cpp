/*
 * Takes a chosen server through the checks and preparations of a game start and reports how it
 * ended. RunGameStart rejects a request without a server, then a short-lived GameStarter runs the
 * steps in a fixed order: instance limit, saved selection, choice of executable, argument list,
 * slot, launch. Each refusal returns at once, so later steps have not happened, while earlier
 * ones, such as the saved selection, stay done. Show is the common way to put up a box, and
 * Missing decides between an automatic repair and a question. StartMarkerPath also stands on its
 * own for callers that need the marker's location.
 */
#include "update/GameStart.h"

#include "core/files/FileCopy.h"
#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ShellUtil.h"
#include "core/serverlist/RecentServers.h"
#include "core/settings/TextTable.h"
#include "core/system/InstanceSlotLimiter.h"
#include "core/system/ProcessStart.h"
#include "core/system/RunStageRec.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "update/GameCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

constexpr int kSlotCount = 20;
constexpr const wchar_t* kDefaultGameExe = L"VKR.exe";

// The error_code overload makes an unreadable path count as absent instead of throwing; a folder
// is not a regular file and gives false as well.
bool FileExists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8(path)), error);
}

void CopyOver(const std::wstring& from, const std::wstring& to) {
    std::error_code error; // a failed copy shows up later as a failed start or the old file starting
    if (!CopyFileContents(std::filesystem::path(WideToUtf8(from)), std::filesystem::path(WideToUtf8(to)), error))
        LogLine(L"复制文件失败: " + to);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Keeps only a reference to the request, so the request must outlive the object.
class GameStarter {
public:
    explicit GameStarter(const GameStartRequest& request) : r_(request) {}

    // Expects a non-null server: it is dereferenced at once, and RunGameStart has checked it
    // before.
    GameStartResult Run() {
        const LoginSvrInfo& server = *r_.server;
        const std::wstring programDir = r_.launcher.programDir;

        // Instance limit: only a server with an id has slots; a limit of 0 or less means none.
        std::wstring prefix;
        if (!server.id.empty() && server.id != "0")
            prefix = MakeSlotPrefix(Gb18030ToWide(server.id));
        const int limit = std::max(r_.config.runcountlimit, 0);
        InstanceSlotLimiter slots(kSlotCount, limit, prefix);
        const int running = slots.CountRunning();
        // With a limit of 3, a third client may start while 2 run, but a fourth is refused.
        if (limit > 0 && running >= limit) {
            Show(0, fmt::format(L"检测到已经有{}个客户端在运行中,您不能再启动更多!", running), MB_OK);
            return GameStartResult::LimitReached;
        }

        // Saved before the executable is looked for, so the selection is kept even when the start
        // fails further down.
        SaveSelectedServer(r_.config, server, r_.oemSvrlstUrl, r_.areaResId, r_.launcher);

        std::wstring exeName = r_.gameExe.empty() ? kDefaultGameExe : Gb18030ToWide(r_.gameExe);
        std::wstring exePath = programDir + L"/" + exeName;
        const std::wstring extraExe = r_.extraResDir.empty() ? std::wstring() : r_.extraResDir + exeName;
        if (!extraExe.empty() && FileExists(extraExe)) {
            // The area's own executable runs under the fixed name, so a running one may not be swapped.
            exePath = programDir + L"/" + kDefaultGameExe;
            // Decides whether the area's executable can be put in place. With clients running,
            // equal digests mean that nothing needs copying and the start goes on, while different
            // ones refuse it. With no client the file is copied over. If clients are counted but
            // the file is not on disk, neither branch acts and the existence check below ends the
            // start.
            const int clients = IsProcessRunning(kDefaultGameExe, exePath);
            if (FileExists(exePath) && clients > 0) {
                if (GetFileMd5Hex(extraExe) != GetFileMd5Hex(exePath)) {
                    Show(0, L"检测到游戏在运行中,请关闭所有相关游戏,再运行自动更新!", MB_OK);
                    return GameStartResult::GameRunning;
                }
            } else if (clients == 0) {
                CopyOver(extraExe, exePath);
            }
        }

        LogLine(L"游戏主程序: " + exePath);
        // Checked after the copy, so a copy that failed to create a missing target also ends up in
        // Missing().
        if (!FileExists(exePath))
            return Missing();

        SaveRecentServer(r_.config.groupid, server.id, server.clientname, server.flag, server.res,
                         server.clientverno);

        GameCommandLineValues values;
        values.loginCommand = r_.loginCommand;
        values.clientname = server.clientname;
        values.oemid = r_.config.oemid;
        values.usewndregister = r_.config.usewndregister;
        values.launcherPath = r_.launcherPath;
        values.tid = r_.launcher.tid;
        values.subPackageId = r_.launcher.subPackageId;
        values.testFlag = server.t;
        std::vector<std::wstring> args;
        // The arguments are checked before the settings are saved and a slot is claimed, so a
        // refused value leaves both untouched.
        if (!BuildGameArguments(values, args)) {
            CQzRunStageRec::GetInstance().EndStage(7, 2);
            Show(0, L"启动游戏主程序 失败！", MB_OK);
            return GameStartResult::BadArgument;
        }

        if (r_.saveStartSetting)
            r_.saveStartSetting();
        // The slot has to be held before the launch, because a child can only inherit descriptors
        // that are already open.
        slots.Acquire(L"");
        // Changes the launcher's own environment, which a child process receives as it stands at
        // launch; the final 1 replaces an earlier value.
        setenv("OrvanceName", WideToUtf8(r_.launcherFileName).c_str(), 1);

        bool started = false;
        const std::filesystem::path chosen(WideToUtf8(exePath));
        // The comparison ignores case and extension: "GameTest.exe" has the stem "GameTest", which
        // becomes "gametest".
        if (Lower(Utf8ToWide(chosen.stem().string())) == L"gametest") {
            const std::wstring elevated = Utf8ToWide(chosen.parent_path().string()) + L"/gametest.exe";
            // The elevated start uses the lower-case file name in the same folder. When the chosen
            // file already has that name, the digests match and it is not copied onto itself.
            if (!(FileExists(elevated) && GetFileMd5Hex(elevated) == GetFileMd5Hex(exePath)))
                CopyOver(exePath, elevated);
            // Cleared so that an error left by an earlier call is not reported for this start.
            errno = 0;
            // This start takes one text, so the arguments are quoted and joined; the normal start
            // below passes them as a vector.
            started = RunElevated(elevated, JoinWindowsCommandLine(args));
            LogLine(L"管理员权限启动游戏主程序+" + elevated);
        } else {
            errno = 0;
            // Inherited descriptors carry the instance slot to the client.
            started = RunProcessAndWait(exePath, args, true, 0, 1);
            LogLine(L"普通权限启动游戏主程序");
        }
        const int error = errno;

        if (!started) {
            LogLine(fmt::format(L"ExecuteProgram: {}", error));
            CQzRunStageRec::GetInstance().EndStage(7, 2);
            const std::wstring text =
                L"启动游戏主程序 失败！\r\n" + FormatSystemError(static_cast<uint32_t>(error), L"", L"\r\n");
            LogLine(text);
            Show(0, text, MB_OK);
            return GameStartResult::StartFailed;
        }
        // Stage 7 is closed with 1 here and with 2 on the failing exits that close it.
        CQzRunStageRec::GetInstance().EndStage(7, 1);
        LogLine(L"启动游戏主程序 成功！");
        WriteStartMarker();
        return GameStartResult::Started;
    }

private:
    // Without a callback the kind is dropped, since the plain message box has no place for it.
    int Show(int kind, const std::wstring& text, UINT style) {
        const std::wstring caption = GetLangText(4);
        if (r_.showMessage)
            return r_.showMessage(kind, text, caption, style);
        return MessageBox(nullptr, text, caption, style);
    }

    GameStartResult Missing() {
        CQzRunStageRec::GetInstance().EndStage(7, 2);
        // The exchange reads and sets the counter in one atomic step, so only one caller can see
        // 0. It stands last in the condition: when no start can be posted again, the single
        // automatic repair is not used up.
        if (r_.canRepostStart && r_.autoRepairCount && r_.autoRepairCount->exchange(1) == 0) {
            // Without the installed list the next update compares against nothing and fetches every file.
            CFilePathMgr::RemoveDirOrFile(r_.launcher.programDir + L"/vkr_ver.dat", true, {});
            return GameStartResult::RepairReposted;
        }
        Show(7, kGameMissingText, MB_OKCANCEL);
        return GameStartResult::RepairAsked;
    }

    // "dlq.dat" in the list group's backup folder tells later runs that a game was started from this list.
    void WriteStartMarker() {
        // No marker is written when the list group gives no usable folder; the start still counts
        // as successful.
        if (const std::optional<std::wstring> marker = StartMarkerPath(r_.launcher.programDir, r_.oemSvrlstUrl))
            WriteStringToFile(*marker, "1");
    }

    const GameStartRequest& r_;
};

} // namespace

// With the program folder /g, group "a" gives /g/data/SvrListBak/a/dlq.dat, and an empty group
// gives /g/data/SvrListBak/dlq.dat. The group comes from an address, so it is checked before it
// becomes part of a path.
std::optional<std::wstring> StartMarkerPath(const std::wstring& programDir, const std::string& oemSvrlstUrl) {
    const std::string group = GetListGroupFromUrl(oemSvrlstUrl);
    std::wstring folder = programDir + L"/data/SvrListBak/";
    if (!group.empty()) {
        if (!IsSafePathSegment(group)) {
            LogLine(L"列表组名不安全，不用 dlq.dat: " + Gb18030ToWide(group));
            return std::nullopt;
        }
        folder += Gb18030ToWide(group) + L"/";
    }
    return folder + L"dlq.dat";
}

GameStartResult RunGameStart(const GameStartRequest& request) {
    if (!request.server) {
        LogLine(L"RunGame: 没有选服或者选的服不对！");
        return GameStartResult::NoServer;
    }
    LogLine(L"=============RunGame==============");
    // The limiter inside gives up the launcher's slot and empties "InstanceIdx" on every way out.
    return GameStarter(request).Run();
}
