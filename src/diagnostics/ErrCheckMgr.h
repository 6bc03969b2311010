#pragma once
// The game check: a worker thread that probes, in a fixed order, everything the launcher depends on (public
// address, server lists, launcher update, OEM resources, update information, game resources, round trips to
// the game servers and to two public web sites) and posts every finding as a report line to a window. The
// last line carries the verdict. Addresses and URLs in the report are partly masked (MaskForReport).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/serverlist/ServerList.h"
#include "core/settings/UpdateInfo.h"
#include "core/system/ThreadBase.h"
#include "core/text/TextCodec.h"
#include "core/web/UrlResolve.h"
#include "diagnostics/DiagnosticsLine.h"
#include "net/DLMgr.h"
#include "update/formats/VersionList.h"

class DynUserInfoMgr;

// What the check reads from outside: the program folder and file name, the launcher settings it uses, the
// server chosen for the check, and the services it asks. The report window fills it from the application.
struct ErrCheckContext {
    std::wstring appDir;       // the program's folder
    std::wstring launcherName; // the program file's name
    std::string shortCutName;  // GB18030
    std::string oemSvrlstUrl;  // ';'-separated server-list mirrors
    std::string serverId;      // the server chosen for the check; empty when none was chosen yet
    // The two public web sites of the reachability test (host names or dotted addresses).
    std::vector<std::string> webSites;
    DynUserInfoMgr* addressLookup = nullptr; // the process-wide lookup when null
    // One ICMP echo: milliseconds, 1000 for no answer. IcmpPing when empty; tests give their own.
    std::function<int(const std::string&)> echo;

    // The context of the running launcher: program folder, its own file name and the loaded settings.
    static ErrCheckContext FromRunningLauncher(const std::string& serverId);
};

class CErrCheckMgr : public ThreadBase {
public:
    explicit CErrCheckMgr(ErrCheckContext context);
    // Stops a running check and waits for its threads: none outlives the object.
    ~CErrCheckMgr() override;

    // Starts the worker (suspended with a 2 MiB stack, then resumed) and waits for it to signal its start, at
    // most kStartWaitMs. False when it cannot start or ran already.
    static constexpr DWORD kStartWaitMs = 5000;
    // How long a stop waits for the worker to end before it reports the stop anyway.
    static constexpr DWORD kStopWaitMs = 10000;
    bool StartCheck();
    // Ends a running check: posts "正在停止检测...", cancels the check's download, lets the probe threads end
    // after their current echo (at most one second), waits for the worker (at most kStopWaitMs; it is never
    // killed), then posts the Stopped line. Posts
    // only the Stopped line when no check runs. No line of the stopped check is posted after it.
    void RequestStop();
    // The procedure of a thread that stops the manager (RequestStop waits, so it runs beside the window).
    static unsigned StopThreadProc(CErrCheckMgr* manager);

    // Posts one report line (a new DiagnosticsLine in message 0x464) to the report window. False, with nothing
    // posted, when no window is set or it is gone; the record is freed when the post fails.
    bool PostLine(const std::wstring& text, int code = Progress);
    // The text in the report codec's marked form ("#CS#...#CE#"), as wide text.
    std::wstring MaskForReport(const std::string& text);

    // The public address stage; always true.
    bool CheckExternalIp();
    // The download probes; see each for what it reports.
    bool CheckServerLists(OrvanceInfo& launcher, LauncherConfig& config, ServerIpTable& addresses);
    bool CheckLauncherUpdate(OrvanceInfo& launcher);
    bool CheckOemRes(LauncherConfig& config, const std::string& serverId);
    bool CheckUpdateInfo(MultiUrlCfg& mirrors, CUpdateInfo& info);
    bool CheckGameResources(MultiUrlCfg& mirrors, CUpdateInfo& info);
    // Fetches every listed file (folders and, without allKinds, "mpk"/"fsb"/"ttf"/"ttc" skipped) from `point`
    // into `targetDir` and checks its MD5; true when every fetched file matched. An entry whose key is in
    // `folders` is fetched too but never counts as a file: whatever the server answers, its state becomes 1,
    // nothing is reported and anything that arrived for it is removed.
    bool CheckLooseFiles(VerFileMap& files, std::map<std::wstring, int>& folders, const std::string& point,
                         const std::wstring& targetDir, bool allKinds);
    // The round-trip tests: the fastest sample over the game servers' addresses (unchanged when the table names
    // none) and the slowest over the web sites. Always true.
    bool CheckServerSpeed(const ServerIpTable& addresses, int& fastest);
    bool TestWebSites(int& slowest);

    static void BuildResourceUrlList(const CUpdateInfo& info, MultiUrlCfg& output, MultiUrlCfg& infoMirrors);
    // Adds the parent folders of the listed files to both tables (state 0), keyed as the file table keys its
    // paths, so that each folder comes before the files below it.
    static void AddParentFolderEntries(VerFileMap& files, std::map<std::wstring, int>& folders);
    // How many probe threads serve `addresses` distinct addresses: 1 up to 5, 3 up to 14, 5 from 15 on.
    static int PingThreadCount(size_t addresses);
    // The verdict of a check that ran through.
    static DiagnosticsCode Verdict(int fastest, int slowest, bool updateInfoPassed, bool gameResourcesPassed);

    HWND m_hNotifyWnd = nullptr;
    std::wstring m_strTempDir;   // DownloadTemp/ of the program folder
    std::wstring m_strUpkDir;    // + "Upk/"
    std::wstring m_strOemDir;    // + "Oem/": files of the OEM-resource probe
    std::wstring m_strOfcDir;    // + "Ofc/": files of the game-resource probe
    std::wstring m_strProbeFile; // + "ErrCheck.dat": the one scratch file of the list probes

    // Round-trip samples (milliseconds, three per address or host), read after every probe thread ended.
    std::map<std::string, std::vector<int>> m_PingSamples;

protected:
    void Run() override;

private:
    void RunStages();
    void PostFailure(int code, const std::wstring& what);
    void PostDashLine();
    int Download(const std::string& url, const std::wstring& target);
    int Echo(const std::string& address);
    // Runs `count` probe threads on `procedure` (kept in m_PingThreads) and waits for all of them.
    void RunPingThreads(int count, unsigned (*procedure)(CErrCheckMgr*));
    // The probe threads' procedures: each runs its body on the manager (nothing without one).
    static unsigned PingServerThreadProc(CErrCheckMgr* manager);
    static unsigned PingHostThreadProc(CErrCheckMgr* manager);
    void PingServerThread();
    void PingHostWorker();
    // Appends the request token the operator's list servers read (the update engine's own token).
    void BuildQzFlagParam(std::string& url);

    ErrCheckContext m_context;
    CBase64Ex m_ReportCodec;
    DownloadCanceller m_canceller;

    std::map<std::string, std::vector<int>>::iterator m_PingCursor;
    int m_PingRounds = 3;
    int m_PingRound = 1;
    std::vector<std::thread> m_PingThreads; // the running probe threads
    std::mutex m_PingLock;                  // guards the cursor, the round and the probe threads

    std::atomic<bool> m_stopped{false}; // set by RequestStop: no more lines, no new probes
    std::mutex m_stopLock;              // one stop at a time
    HANDLE m_hStartEvent = nullptr;
};
