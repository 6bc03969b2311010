/*
 * Checks the launcher's network and update paths on a worker thread and reports the results line
 * by line to a window. Run wraps RunStages, whose stages pass data along: the records handed to
 * the server-list check go on to the later update, resource and speed stages, and the last line
 * carries the verdict. Worker and stopping thread share m_stopped and m_canceller: the flag
 * silences PostLine, the canceller ends a running download. Stopping or destroying the object sets
 * the flag before it cancels and waits.
 */
#include "diagnostics/ErrCheckMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/ModulePath.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/IcmpPing.h"
#include "core/web/LauncherUtil.h"
#include "net/DynUserInfoMgr.h"
#include "net/HttpClientOptions.h"
#include "net/HttpDownloadMgr.h"
#include "net/IPLocationMgr.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Sync.h"
#include "platform/msg/Window.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

const wchar_t kDashLine[] = L"---------------------------------";
// Shown as the check's file version in the report header.
const wchar_t kReportFileVersion[] = L"3,0,0,45";

} // namespace

ErrCheckContext ErrCheckContext::FromRunningLauncher(const std::string& serverId) {
    ErrCheckContext context;
    context.appDir = GetProgramFolder();
    context.launcherName = GetFileNameWithExt(GetModuleFileNameStr());
    // Without settings the short-cut name, list address and web sites stay at their defaults; the
    // constructor then fills an empty web-site list from a fresh CUpdateSetting.
    if (const CUpdateSetting* settings = GetUpdateSetting()) {
        context.shortCutName = settings->m_strShortCutName;
        context.oemSvrlstUrl = settings->m_strOemSvrlstUrl;
        StrSplit(context.webSites, ';', true, settings->m_CheckWebSites);
    }
    context.serverId = serverId;
    return context;
}

CErrCheckMgr::CErrCheckMgr(ErrCheckContext context) : m_context(std::move(context)) {
    m_ReportCodec.SetAlphabet(Unmask(kMaskedReportAlphabet));
    if (m_context.webSites.empty()) {
        CUpdateSetting defaults;
        StrSplit(m_context.webSites, ';', true, defaults.m_CheckWebSites);
    }
    m_PingCursor = m_PingSamples.end();

    // Everything an earlier run left in DownloadTemp goes; the check starts from empty work folders.
    std::wstring temp = m_context.appDir + L"/DownloadTemp";
    GetFullPath(temp, std::wstring());
    CFilePathMgr::RemoveDirOrFile(temp, false, {});
    m_strTempDir = temp + L"/";
    m_strUpkDir = m_strTempDir + L"Upk/";
    m_strOemDir = m_strTempDir + L"Oem/";
    m_strOfcDir = m_strTempDir + L"Ofc/";
    for (const std::wstring* folder : {&m_strTempDir, &m_strUpkDir, &m_strOemDir, &m_strOfcDir})
        CreateDirectories(*folder, false);
    m_strProbeFile = m_strTempDir + L"ErrCheck.dat";
}

CErrCheckMgr::~CErrCheckMgr() {
    // Nothing of the check may go on using this object: end the download and wait for the worker.
    m_stopped = true;
    // The flag is set before this, so a download that returns early finds the check already
    // stopped. The unbounded wait is needed because the worker uses this object's members until it
    // ends.
    m_canceller.Cancel();
    Stop(INFINITE);
}

bool CErrCheckMgr::StartCheck() {
    if (m_stopped || IsRunning())
        return false;
    // The window that starts the check waits for the thread's start only so long: a thread that cannot get
    // going must not freeze it.
    return StartThread(m_hStartEvent, kStartWaitMs);
}

unsigned CErrCheckMgr::StopThreadProc(CErrCheckMgr* manager) {
    if (manager)
        manager->RequestStop();
    return 0;
}

void CErrCheckMgr::RequestStop() {
    // Stop requests run one at a time: a second one waits here, then finds m_stopped set, skips
    // the wait below and only posts its own Stopped line.
    std::lock_guard stopGuard(m_stopLock);
    if (IsRunning() && !m_stopped) {
        // Must come before the flag is set, since PostLine drops every line after that.
        PostLine(L"正在停止检测...");
        // From here on the check posts nothing: its probes end at their next step, its download at once.
        m_stopped = true;
        m_canceller.Cancel();
        // Every step of a stopped check ends within seconds (an echo, a name lookup); the wait is bounded all
        // the same, and the destructor is what finally waits for the thread.
        if (!Stop(kStopWaitMs))
            LogLine(L"游戏检查的线程在停止后仍在运行");
    }
    m_stopped = true;
    HWND window = m_hNotifyWnd;
    // Posted directly, because PostLine refuses everything once m_stopped is set. The line goes
    // out even when the bounded wait ran out.
    if (window)
        platform::PostWithPayload(window, WM_DIAGNOSTICS_LINE,
                                  std::make_unique<DiagnosticsLine>(DiagnosticsLine{Stopped, L""}), 0);
}

bool CErrCheckMgr::PostLine(const std::wstring& text, int code) {
    HWND window = m_hNotifyWnd;
    if (m_stopped || !window)
        return false;
    return platform::PostWithPayload(window, WM_DIAGNOSTICS_LINE,
                                     std::make_unique<DiagnosticsLine>(DiagnosticsLine{code, text}), 0) != FALSE;
}

std::wstring CErrCheckMgr::MaskForReport(const std::string& text) {
    return Gb18030ToWide(m_ReportCodec.EncodeMarked(text));
}

void CErrCheckMgr::PostDashLine() {
    PostLine(kDashLine);
}

void CErrCheckMgr::PostFailure(int code, const std::wstring& what) {
    PostLine(fmt::format(L"下载失败: {}, {}", DownloadResultText(code), what));
}

int CErrCheckMgr::Download(const std::string& url, const std::wstring& target) {
    return DownloadUrlToFile(url, target, &m_canceller);
}

void CErrCheckMgr::Run() {
    // Comes first because StartCheck waits on this event, for at most kStartWaitMs, and not for
    // the stages.
    SignalStarted(m_hStartEvent);
    // Both handlers keep an exception from leaving the thread body and close the report with the
    // Exception verdict, which PostLine drops if the check was stopped meanwhile.
    try {
        RunStages();
    } catch (const std::exception& error) {
        WriteLog(0, L"game check ended by an error: %ls", Utf8ToWide(error.what()).c_str());
        PostLine(L"", Exception);
    } catch (...) {
        WriteLog(0, L"game check ended by an unknown error");
        PostLine(L"", Exception);
    }
}

void CErrCheckMgr::RunStages() {
    OrvanceInfo launcher;
    LauncherConfig config;
    ServerIpTable addresses;
    CUpdateInfo updateInfo;
    MultiUrlCfg infoMirrors;
    const std::string serverId = m_context.serverId;

    PostLine(FormatDateTime());
    PostLine(L"编译时间: " + Utf8ToWide(__DATE__ " " __TIME__));
    PostLine(std::wstring(L"文件版本: ") + kReportFileVersion);
    PostLine(L"文件名: " + m_context.launcherName);
    PostLine(L"快捷方式: " + Gb18030ToWide(m_context.shortCutName));
    PostLine(L"列表分组: " + Gb18030ToWide(GetListGroupFromUrl(m_context.oemSvrlstUrl)));
    PostLine(fmt::format(L"上次选择的服: [{}]", Gb18030ToWide(serverId)));
    PostLine(L"游戏检测中...");

    GetHttpDownloadMgr().CancelAll();
    SetupHttpDownloadOptions(0);

    PostDashLine();
    PostLine(L"正在获取外网IP...");
    CheckExternalIp();
    PostLine(L"获取外网IP结束");
    PostDashLine();

    PostLine(L"正在检测列表是否能正常工作...");
    // A failure here ends the run at once: the later stages are skipped and the Verdict line at
    // the end is not posted.
    if (!CheckServerLists(launcher, config, addresses))
        return;
    PostLine(L"检测列表文件结束");
    PostDashLine();

    PostLine(L"正在检测登录器更新是否正常...");
    // The results of this stage and the OEMRES stage do not enter the verdict; only update
    // information, game resources and the two speeds do.
    CheckLauncherUpdate(launcher);
    PostLine(L"检测登录器更新结束");
    PostDashLine();

    PostLine(L"正在检测OEMRES信息...");
    CheckOemRes(config, serverId);
    PostLine(L"检测OEMRES信息结束");
    PostDashLine();

    PostLine(L"正在检测更新信息...");
    infoMirrors.SetList(config.officialupinfo);
    const bool infoPassed = CheckUpdateInfo(infoMirrors, updateInfo);
    PostLine(L"检测更新信息结束");
    // Stays false when the update information failed, so skipping the resource stage can never
    // yield Passed.
    bool resourcesPassed = false;
    if (infoPassed) {
        PostDashLine();
        PostLine(L"正在检测游戏资源...");
        resourcesPassed = CheckGameResources(infoMirrors, updateInfo);
        PostLine(L"检测游戏资源结束");
    }
    PostDashLine();

    PostLine(L"正在检测游戏服务器速度...");
    int fastest = 0;
    CheckServerSpeed(addresses, fastest);
    PostLine(L"检测游戏服务器速度结束");
    PostLine(fmt::format(L"游戏服务器最快速度: {}ms", fastest));

    std::string addressText;
    // Copying into a std::map sorts the servers by id as text, so the line has a fixed order: "10"
    // comes before "2".
    for (const auto& [id, address] : std::map<std::string, std::string>(addresses.begin(), addresses.end()))
        addressText += "[" + id + "]" + address + ";";
    PostLine(L"游戏服务器IP: " + MaskForReport(addressText));
    PostDashLine();

    PostLine(L"正在检测访问淘宝百度速度...");
    int slowest = 0;
    TestWebSites(slowest);
    PostLine(L"检测检测访问淘宝百度速度结束");
    PostLine(fmt::format(L"淘宝百度最慢速度: {}ms", slowest));
    PostDashLine();

    PostLine(L"", Verdict(fastest, slowest, infoPassed, resourcesPassed));
}

DiagnosticsCode CErrCheckMgr::Verdict(int fastest, int slowest, bool updateInfoPassed, bool gameResourcesPassed) {
    // Both speeds must exceed 100 ms, and this test outranks failed stages: 150 and 120 give
    // NetworkUnstable, while 150 and 100 go on to the stage results.
    if (fastest > 100 && slowest > 100)
        return NetworkUnstable;
    return updateInfoPassed && gameResourcesPassed ? Passed : CompletedWithProblems;
}

bool CErrCheckMgr::CheckExternalIp() {
    IPLocationMgr::Instance().Load();
    DynUserInfoMgr& lookup = m_context.addressLookup ? *m_context.addressLookup : g_DynUserInfoMgr;
    lookup.Refresh(2000);
    const DynUserInfo info = lookup.GetInfo();
    // An unknown address is reported but is no failure: the method returns true either way, and
    // RunStages ignores the result.
    if (info.ip.empty()) {
        PostLine(L"获取外网IP失败。");
        return true;
    }
    PostLine(fmt::format(L"获取外网IP成功,IP为: {}", Gb18030ToWide(info.ip)));
    PostLine(fmt::format(L"IP所属区域为: {} {} {}", Gb18030ToWide(info.country), Gb18030ToWide(info.region),
                         Gb18030ToWide(info.city)));
    return true;
}
